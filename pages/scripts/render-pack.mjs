// Rasterises the built-in pack's SVG sources (assets/sources/<pack>/*.svg)
// into the 256x256 RGBA PNGs the pack's manifest names
// (assets/packs/<pack>/*.png). Run by `npm run build` before vite.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, statSync } from 'node:fs';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const sourcesDir = join(root, 'assets', 'sources');
const BOX_SIZE = 256;

for (const pack of readdirSync(sourcesDir)) {
  const from = join(sourcesDir, pack);
  if (!statSync(from).isDirectory()) continue;
  const to = join(root, 'assets', 'packs', pack);
  mkdirSync(to, { recursive: true });
  for (const file of readdirSync(from).filter((f) => f.endsWith('.svg'))) {
    const out = join(to, `${basename(file, '.svg')}.png`);
    execFileSync('rsvg-convert', [
      '--width', String(BOX_SIZE), '--height', String(BOX_SIZE), '--format', 'png', '--output', out, join(from, file),
    ]);
  }
}
