// Builds the two scripts the shell injects into the top frame of every page
// (pages/src/bridge: the page's `window.__vesk` and the channel to the native
// side) into pages/dist-bridge, each a self-contained script whose code runs
// inside a function of its own, so that nothing of it becomes a global of the
// page. The Linux build embeds them (src/shell/CMakeLists.txt). Run by
// `npm run build` after the type check.
import { rmSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const pagesDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = resolve(pagesDir, 'dist-bridge');
const SCRIPTS = ['pageBridge', 'bridgeChannel'];

rmSync(outDir, { recursive: true, force: true });
for (const name of SCRIPTS) {
  await build({
    configFile: false,
    root: pagesDir,
    publicDir: false,
    logLevel: 'warn',
    build: {
      outDir,
      emptyOutDir: false,
      target: 'es2020',
      minify: false,
      // As strict as the modules they are built from.
      rolldownOptions: { output: { strict: true } },
      lib: {
        entry: resolve(pagesDir, 'src/bridge', `${name}.ts`),
        formats: ['iife'],
        name,
        fileName: () => `${name}.js`,
      },
    },
  });
}
