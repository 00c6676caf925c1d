// A small test site around the shared page module: the module built on its
// own (vite, library mode) with its stylesheet, the built pack and item files
// of pages/dist, and one page that exposes the module as `window.shared`.
import { cpSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { distDir, repoRoot, serveFolder, type StaticServer } from './chromium';

export interface SharedSite {
  url: string;
  close(): Promise<void>;
}

export async function startSharedSite(): Promise<SharedSite> {
  const dir = mkdtempSync(join(tmpdir(), 'vesk-shared-'));
  await build({
    configFile: false,
    logLevel: 'silent',
    root: join(repoRoot, 'pages'),
    build: {
      outDir: dir,
      emptyOutDir: false,
      target: 'es2020',
      minify: false,
      lib: { entry: join(repoRoot, 'pages/src/shared/index.ts'), formats: ['es'], fileName: () => 'shared.js' },
    },
  });
  for (const folder of ['packs', 'items']) cpSync(join(distDir, folder), join(dir, folder), { recursive: true });
  const styles = readdirSync(dir).filter((f) => f.endsWith('.css'));
  writeFileSync(
    join(dir, 'index.html'),
    `<!doctype html><html><head>${styles.map((s) => `<link rel="stylesheet" href="/${s}">`).join('')}
</head><body><div id="box" style="width:256px;height:256px"></div>
<script type="module">import * as shared from '/shared.js'; window.shared = shared; window.sharedReady = true;</script>
</body></html>`,
  );
  const server: StaticServer = await serveFolder(dir);
  return {
    url: server.url,
    close: async () => {
      await server.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
