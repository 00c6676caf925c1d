// Builds the browser-source page (obs.html) into pages/dist-obs/obs.html: one
// self-contained HTML text with its script and styles inline, which the
// program carries as a constant (src/lib/obs). Streaming software shows it in
// an embedded Chromium that can be as old as version 103, so script and
// styles are built for that engine.
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const pagesDir = dirname(fileURLToPath(import.meta.url));
const PAGE = 'obs.html';
const OLDEST_ENGINE = 'chrome103';

// Puts the built script and style sheet into the page itself and drops them
// as files. A tag that cannot be found fails the build.
function inlineIntoPage(): Plugin {
  return {
    name: 'vesk-inline-into-page',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const page = bundle[PAGE];
      if (!page || page.type !== 'asset') throw new Error(`${PAGE} missing from the build`);
      let html = String(page.source);
      const replaceTag = (tag: string, inline: string) => {
        if (!html.includes(tag)) throw new Error(`${PAGE}: no ${tag} to inline`);
        html = html.replace(tag, () => inline);
      };
      for (const [name, item] of Object.entries(bundle)) {
        if (item.type === 'chunk') {
          const code = item.code.replace(/<\/(script)/gi, '<\\/$1');
          replaceTag(`<script type="module" crossorigin src="/${name}"></script>`, `<script type="module">${code}</script>`);
          delete bundle[name];
        } else if (name.endsWith('.css')) {
          const css = String(item.source).replace(/<\/(style)/gi, '<\\/$1');
          replaceTag(`<link rel="stylesheet" crossorigin href="/${name}">`, `<style>${css}</style>`);
          delete bundle[name];
        }
      }
      page.source = html;
    },
  };
}

export default defineConfig({
  root: pagesDir,
  base: '/',
  publicDir: false,
  plugins: [inlineIntoPage()],
  build: {
    outDir: resolve(pagesDir, 'dist-obs'),
    emptyOutDir: true,
    target: OLDEST_ENGINE,
    cssTarget: OLDEST_ENGINE,
    modulePreload: false,
    assetsInlineLimit: 0,
    rollupOptions: { input: resolve(pagesDir, PAGE) },
  },
});
