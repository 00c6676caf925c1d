// Builds the overlay page (index.html) and the hub page (hub.html) into
// pages/dist, with the shared module in one chunk of its own, and copies the
// built-in pack and the item catalog beside them. The whole folder is then
// embedded into the program (tools/embed_files).
import { cpSync, existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const pagesDir = dirname(fileURLToPath(import.meta.url));
const assetsDir = resolve(pagesDir, '../assets');

function copyPackAndItems(): Plugin {
  return {
    name: 'vesk-copy-pack-and-items',
    apply: 'build',
    writeBundle(options) {
      const outDir = options.dir ?? resolve(pagesDir, 'dist');
      for (const folder of ['packs', 'items']) {
        const from = resolve(assetsDir, folder);
        if (existsSync(from)) {
          cpSync(from, resolve(outDir, folder), {
            recursive: true,
            filter: (src) => !src.includes('/sources'),
          });
        }
      }
    },
  };
}

export default defineConfig({
  root: pagesDir,
  base: '/',
  publicDir: false,
  plugins: [copyPackAndItems()],
  build: {
    outDir: resolve(pagesDir, 'dist'),
    emptyOutDir: true,
    target: 'es2020',
    modulePreload: false,
    rollupOptions: {
      input: {
        main: resolve(pagesDir, 'index.html'),
        hub: resolve(pagesDir, 'hub.html'),
      },
      output: {
        manualChunks(id: string) {
          return id.includes('/src/shared/') || id.includes('/styles/shared') ? 'sound' : undefined;
        },
      },
    },
  },
});
