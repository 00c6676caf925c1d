// The built-in pack's images as the build generates them: 256x256, 8-bit
// RGBA, not interlaced, drawn inside the areas the layers are made for; and
// every file the manifest and the catalog name is served.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { distDir } from './chromium';
import { useChromiumSite } from './suiteHooks';

const packDir = join(distDir, 'packs', 'alpha-chibi');

// drawn area: first and last column, first and last row holding a visible pixel
const drawnAreas: [string, number, number, number, number][] = [
  ['egg.png', 70, 187, 94, 248],
  ['body.png', 66, 190, 164, 250],
  ['head.png', 44, 212, 36, 182],
  ['hair.png', 42, 214, 12, 92],
  ['eyes_open.png', 80, 176, 96, 128],
  ['eyes_closed.png', 78, 178, 102, 112],
  ['mouth_open.png', 114, 142, 135, 156],
  ['mouth_closed.png', 115, 142, 139, 146],
  ['custom_cyan.png', 57, 198, 7, 250],
];

const site = useChromiumSite();

describe('alpha-chibi images', () => {
  it.each(drawnAreas)('%s is a 256x256 8-bit RGBA PNG', (file) => {
    const png = readFileSync(join(packDir, file));
    expect(png.subarray(0, 8).toString('hex')).toBe('89504e470d0a1a0a');
    expect(png.subarray(12, 16).toString('ascii')).toBe('IHDR');
    expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([256, 256]);
    expect({ bitDepth: png[24], colourType: png[25], interlace: png[28] }).toEqual({ bitDepth: 8, colourType: 6, interlace: 0 });
  });

  it('each drawing lies in its area, on a transparent canvas', async () => {
    const tab = await site.browser.newPage();
    await tab.goto(`${site.url}/index.html`);
    const boxes = await tab.evaluate(async (files) => {
      const out: Record<string, number[]> = {};
      for (const file of files) {
        const img = new Image();
        img.src = `/packs/alpha-chibi/${file}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = 256;
        canvas.height = 256;
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(img, 0, 0);
        const data = ctx.getImageData(0, 0, 256, 256).data;
        let [x0, x1, y0, y1] = [256, -1, 256, -1];
        for (let y = 0; y < 256; y += 1)
          for (let x = 0; x < 256; x += 1)
            if (data[(y * 256 + x) * 4 + 3] > 0) {
              x0 = Math.min(x0, x);
              x1 = Math.max(x1, x);
              y0 = Math.min(y0, y);
              y1 = Math.max(y1, y);
            }
        out[file] = [x0, x1, y0, y1];
      }
      return out;
    }, drawnAreas.map((a) => a[0]));
    await tab.close();
    for (const [file, x0, x1, y0, y1] of drawnAreas) expect([file, ...boxes[file]]).toEqual([file, x0, x1, y0, y1]);
  });

  it('every file that the manifest and the catalog name is served', async () => {
    const manifest = JSON.parse(readFileSync(join(packDir, 'manifest.json'), 'utf8'));
    const catalog = JSON.parse(readFileSync(join(distDir, 'items', 'catalog.json'), 'utf8'));
    const paths = [
      manifest.egg_file,
      ...manifest.layers.flatMap((l: { file?: string; files?: Record<string, string> }) => (l.file ? [l.file] : Object.values(l.files ?? {}))),
      ...Object.values(manifest.color_variants as Record<string, { sprite_file?: string }>).flatMap((v) => (v.sprite_file ? [v.sprite_file] : [])),
    ].map((f) => `/packs/alpha-chibi/${f}`);
    paths.push(...catalog.items.map((i: { file: string }) => `/items/${i.file}`));
    expect(paths).toHaveLength(14);
    const statuses = await Promise.all(paths.map((p) => fetch(site.url + p).then((r) => r.status)));
    expect(statuses.every((s) => s === 200)).toBe(true);
    const sources = await fetch(`${site.url}/packs/alpha-chibi/egg.svg`);
    expect(sources.status).toBe(404);
  });
});
