// AvatarRenderer draws one pet inside a square avatar box: egg or layered
// pet (or a variant's single figure), tint, state animation, blinking,
// triggers, the suitcase prop and worn items. Runs on the page's script thread.
//   const pet = new AvatarRenderer(box); await pet.render('alpha-chibi', 'alpha-rose', 'idle');
import { PET_TRIGGERS, triggerClass, triggerMs } from './careActions';
import { finiteOr, getItemCatalog, getManifest, itemFileUrl, packFileUrl, resolveAnchor } from './packLoaders';
import type { EquippedItem, PackLayer, PackManifest } from './packTypes';
import { ITEM_Z_RANGE } from './packTypes';
import { itemWithinRanges, withinRange } from './wornItems';

export { getItemCatalog, getManifest, resolveAnchor } from './packLoaders';

export type AvatarState = 'egg' | 'idle' | 'sleep' | 'walk';
export type Facing = 'left' | 'right';

const STATE_CLASSES = ['state-egg', 'state-idle', 'state-sleep', 'state-walk'];
const TRIGGER_CLASSES = PET_TRIGGERS.map(triggerClass);
const BLINK_BASE_MS = 3000;
const BLINK_SPREAD_MS = 3200;
const BLINK_CLOSED_MS = 150;
const SUITCASE_SIZE_PERCENT = 26;
const DEFAULT_ITEM_Z = 12;
const SVG_NS = 'http://www.w3.org/2000/svg';

// Frames per second of the idle loops. Every frame the engine composes the
// whole see-through window again (in software GL, about 20 ms of a core), so
// the idle cost follows these rates. Breathing and dozing move the top of the
// pet by at most about a pixel in a fifth of a second: 5 frames still read as
// a slow, even breath. The egg's wobble turns it by up to 8 degrees in a
// fifth of a second and keeps 15. Walks, drags and the reactions to pats,
// likes and hatching keep the display's rate.
const IDLE_LOOP_FRAME_RATES = new Map([
  ['chibi-breathe', 5],
  ['chibi-sleep', 5],
  ['egg-idle', 15],
]);

// Animation.frameRate, where the engine offers it (WebKit's custom frame rates).
type FrameRateAnimation = Animation & { frameRate: number | string };

function hasFrameRate(animation: Animation): animation is FrameRateAnimation {
  return 'frameRate' in animation;
}

function slowIdleLoop(event: AnimationEvent): void {
  const rate = IDLE_LOOP_FRAME_RATES.get(event.animationName);
  if (rate === undefined || !(event.target instanceof Element)) return;
  for (const animation of event.target.getAnimations()) {
    if (animation instanceof CSSAnimation && animation.animationName === event.animationName && hasFrameRate(animation))
      animation.frameRate = rate;
  }
}

let idleLoopsWatched = false;

// Each start of an idle loop (a state change, the end of a trigger) makes a
// new animation; one listener for the document catches every renderer's.
function watchIdleLoops(): void {
  if (idleLoopsWatched) return;
  idleLoopsWatched = true;
  document.addEventListener('animationstart', slowIdleLoop, true);
}

const SUITCASE_SHAPES: Array<[string, Record<string, string>]> = [
  ['path', { d: 'M23 18 V12 C23 9 25 8 28 8 H36 C39 8 41 9 41 12 V18', fill: 'none', stroke: '#1e1b2e', 'stroke-width': '5', 'stroke-linecap': 'round' }],
  ['rect', { x: '10', y: '18', width: '44', height: '36', rx: '8', fill: '#b45309', stroke: '#1e1b2e', 'stroke-width': '4.5' }],
  ['rect', { x: '14', y: '22', width: '36', height: '12', rx: '4', fill: '#d97706', opacity: '0.6' }],
  ['line', { x1: '22', y1: '19', x2: '22', y2: '53', stroke: '#78350f', 'stroke-width': '3.5' }],
  ['line', { x1: '42', y1: '19', x2: '42', y2: '53', stroke: '#78350f', 'stroke-width': '3.5' }],
  ['rect', { x: '27', y: '30', width: '10', height: '7', rx: '2', fill: '#fbbf24', stroke: '#1e1b2e', 'stroke-width': '2.5' }],
];

function round2(value: number): number {
  return Math.round(value * 100) / 100;
}

function layerById(manifest: PackManifest | null, id: string): PackLayer | undefined {
  return manifest?.layers?.find((layer) => layer.id === id);
}

export class AvatarRenderer {
  container: HTMLElement;
  stage: HTMLElement;
  manifest: PackManifest | null = null;
  packId = 'alpha-chibi';
  colorVariant = 'alpha-violet';
  state: AvatarState = 'egg';
  eyesImg: HTMLImageElement | null = null;
  mouthImg: HTMLImageElement | null = null;
  suitcaseEl: HTMLElement;
  hasSuitcase = false;
  facing: Facing = 'right';
  items: EquippedItem[] = [];
  selectedItemId: string | null = null;
  itemNodes: HTMLImageElement[] = [];
  itemsRenderSeq = 0;
  blinkTimer: ReturnType<typeof setTimeout> | null = null;
  triggerTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(container: HTMLElement) {
    this.container = container;
    this.stage = document.createElement('div');
    this.stage.className = 'avatar-stage';
    this.suitcaseEl = this.buildSuitcaseEl();
    this.stage.appendChild(this.suitcaseEl);
    this.container.appendChild(this.stage);
    watchIdleLoops();
    this.scheduleBlink();
  }

  buildSuitcaseEl(): HTMLElement {
    const el = document.createElement('div');
    el.className = 'prop-suitcase hidden';
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 64 64');
    svg.setAttribute('class', 'prop-suitcase-svg');
    svg.setAttribute('aria-hidden', 'true');
    for (const [tag, attrs] of SUITCASE_SHAPES) {
      const shape = document.createElementNS(SVG_NS, tag);
      for (const [name, value] of Object.entries(attrs)) shape.setAttribute(name, value);
      svg.appendChild(shape);
    }
    el.appendChild(svg);
    return el;
  }

  setSuitcase(show: boolean): void {
    this.hasSuitcase = show;
    this.suitcaseEl.classList.toggle('hidden', !show);
  }

  getSuitcase(): boolean {
    return this.hasSuitcase;
  }

  setItems(list: unknown): void {
    this.items = Array.isArray(list) ? [...(list as EquippedItem[])] : [];
    void this.renderEquippedItems();
  }

  setSelectedItem(id: string | null): void {
    this.selectedItemId = id;
    for (const node of this.itemNodes) node.classList.toggle('selected', id !== null && node.dataset.itemId === id);
  }

  getManifestSync(): PackManifest | null {
    return this.manifest;
  }

  setSize(pixels: number): void {
    this.container.style.width = `${pixels}px`;
    this.container.style.height = `${pixels}px`;
  }

  setOrientation(facing: Facing, upsideDown: boolean): void {
    this.facing = facing;
    this.container.style.transform = upsideDown ? 'rotate(180deg)' : '';
    this.applySuitcaseAnchor();
  }

  async render(packId: string, colorVariant: string, state: AvatarState): Promise<void> {
    const packChanges = !this.manifest || packId !== this.packId;
    let manifest = this.manifest;
    if (packChanges) manifest = await getManifest(packId);
    const oldSprite = packChanges ? undefined : this.manifest?.color_variants?.[this.colorVariant]?.sprite_file;
    const newSprite = manifest?.color_variants?.[colorVariant]?.sprite_file;
    const rebuild = packChanges || state !== this.state || oldSprite !== newSprite;
    const recolour = colorVariant !== this.colorVariant;
    this.manifest = manifest;
    this.packId = packId;
    this.colorVariant = colorVariant;
    this.state = state;
    this.container.classList.remove(...STATE_CLASSES);
    this.container.classList.add(`state-${state}`);
    if (rebuild) this.rebuildLayers();
    else if (recolour) this.applyColorFilter();
  }

  trigger(name: string): void {
    if (!name) return;
    if (this.triggerTimer !== null) clearTimeout(this.triggerTimer);
    this.triggerTimer = null;
    this.container.classList.remove(...TRIGGER_CLASSES);
    void this.container.offsetWidth; // restart the animation of a repeated trigger
    this.container.classList.add(triggerClass(name));
    if (this.manifest) {
      if ((name === 'eat_like' || name === 'eat_sub') && this.mouthImg) {
        const open = layerById(this.manifest, 'mouth')?.files?.open;
        if (open) this.mouthImg.src = packFileUrl(this.packId, open);
      }
      if (name === 'pat' && this.eyesImg) {
        const closed = layerById(this.manifest, 'eyes')?.files?.closed;
        if (closed) this.eyesImg.src = packFileUrl(this.packId, closed);
      }
    }
    this.triggerTimer = setTimeout(() => {
      this.triggerTimer = null;
      this.container.classList.remove(triggerClass(name));
      this.resetFaceSprites();
    }, triggerMs(name));
  }

  destroy(): void {
    if (this.blinkTimer !== null) clearTimeout(this.blinkTimer);
    if (this.triggerTimer !== null) clearTimeout(this.triggerTimer);
    this.blinkTimer = null;
    this.triggerTimer = null;
  }

  private layerImage(file: string, tintable: boolean, z: number | null): HTMLImageElement {
    const img = document.createElement('img');
    img.className = 'avatar-layer';
    img.alt = '';
    img.draggable = false;
    img.dataset.tintable = tintable ? 'true' : 'false';
    if (z !== null) img.style.zIndex = String(Math.round(finiteOr(z, 0)));
    img.src = packFileUrl(this.packId, file);
    return img;
  }

  rebuildLayers(): void {
    const manifest = this.manifest;
    if (!manifest) return;
    this.stage.replaceChildren();
    this.eyesImg = null;
    this.mouthImg = null;
    if (this.state === 'egg') {
      this.stage.appendChild(this.layerImage(manifest.egg_file, true, null));
      this.stage.appendChild(this.suitcaseEl);
      this.applyColorFilter();
      void this.renderEquippedItems();
      return;
    }
    const sprite = manifest.color_variants?.[this.colorVariant]?.sprite_file;
    if (sprite) {
      this.stage.appendChild(this.layerImage(sprite, false, 1));
    } else {
      const layers = (manifest.layers ?? []).map((layer, index) => ({ layer, index }));
      layers.sort((a, b) => finiteOr(a.layer.z, 0) - finiteOr(b.layer.z, 0) || a.index - b.index);
      for (const { layer } of layers) {
        const files = layer.files;
        if ((layer.id === 'eyes' || layer.id === 'mouth') && files) {
          const chosen = layer.id === 'eyes' ? (this.state === 'sleep' ? files.closed : files.open) : files.closed;
          const file = chosen ?? files.open ?? files.closed;
          if (!file) continue;
          const img = this.layerImage(file, layer.tintable === true, layer.z);
          if (layer.id === 'eyes') this.eyesImg = img;
          else this.mouthImg = img;
          this.stage.appendChild(img);
        } else if (layer.file) {
          this.stage.appendChild(this.layerImage(layer.file, layer.tintable === true, layer.z));
        }
      }
      this.applyColorFilter();
    }
    this.stage.appendChild(this.suitcaseEl);
    this.applySuitcaseAnchor();
    void this.renderEquippedItems();
  }

  applyColorFilter(): void {
    if (!this.manifest) return;
    const filter = this.manifest.color_variants?.[this.colorVariant]?.filter ?? 'none';
    for (const img of this.stage.querySelectorAll<HTMLImageElement>('img.avatar-layer')) {
      if (img.dataset.tintable === 'true') img.style.filter = filter;
    }
  }

  applySuitcaseAnchor(): void {
    const anchor = resolveAnchor(this.manifest, this.colorVariant, 'hand');
    const x = finiteOr(anchor.x, 83);
    const size = round2(finiteOr(anchor.scale, 1) * SUITCASE_SIZE_PERCENT);
    const style = this.suitcaseEl.style;
    style.width = `${size}%`;
    style.height = `${size}%`;
    style.left = `${this.facing === 'left' ? round2(100 - x) : x}%`;
    style.top = `${finiteOr(anchor.y, 76)}%`;
    style.right = 'auto';
    style.bottom = 'auto';
    style.zIndex = String(Math.round(finiteOr(anchor.z, 20)));
    style.transform =
      this.facing === 'left' ? 'translate(-50%, -18%) scaleX(-1)' : 'translate(-50%, -18%)';
  }

  async renderEquippedItems(): Promise<void> {
    this.itemsRenderSeq += 1;
    const seq = this.itemsRenderSeq;
    for (const node of this.itemNodes) node.remove();
    this.itemNodes = [];
    if (this.state === 'egg' || this.items.length === 0) return;
    const catalog = await getItemCatalog();
    if (seq !== this.itemsRenderSeq) return;
    for (const item of this.items) {
      const entry = catalog.items.find((c) => c.id === item?.item_id);
      if (!entry) continue;
      const img = document.createElement('img');
      img.className = 'prop-item';
      img.dataset.itemId = entry.id;
      if (this.selectedItemId === entry.id) img.classList.add('selected');
      img.src = itemFileUrl(entry.file);
      img.alt = entry.name;
      img.draggable = false;
      const placed = itemWithinRanges(item);
      const s = placed.scale;
      const sx = placed.flip_x ? -s : s;
      img.style.left = `${placed.x}%`;
      img.style.top = `${placed.y}%`;
      const z = placed.z ?? withinRange(Math.round(finiteOr(entry.default_z, DEFAULT_ITEM_Z)), ITEM_Z_RANGE);
      img.style.zIndex = String(z);
      img.style.transform = `translate(-50%, -50%) rotate(${placed.rotation}deg) scale(${sx}, ${s})`;
      this.stage.appendChild(img);
      this.itemNodes.push(img);
    }
  }

  resetFaceSprites(): void {
    if (!this.manifest) return;
    const eyes = layerById(this.manifest, 'eyes')?.files;
    if (this.eyesImg && eyes) {
      const file = (this.state === 'sleep' ? eyes.closed : eyes.open) ?? eyes.open;
      if (file) this.eyesImg.src = packFileUrl(this.packId, file);
    }
    const mouth = layerById(this.manifest, 'mouth')?.files;
    if (this.mouthImg && mouth?.closed) this.mouthImg.src = packFileUrl(this.packId, mouth.closed);
  }

  scheduleBlink(): void {
    this.blinkTimer = setTimeout(
      () => {
        this.blink();
        this.scheduleBlink();
      },
      BLINK_BASE_MS + Math.random() * BLINK_SPREAD_MS,
    );
  }

  private blink(): void {
    if (this.state === 'egg' || this.state === 'sleep' || !this.manifest || !this.eyesImg) return;
    const eyes = layerById(this.manifest, 'eyes')?.files;
    if (!eyes?.closed || !eyes.open) return;
    const open = eyes.open;
    this.eyesImg.src = packFileUrl(this.packId, eyes.closed);
    setTimeout(() => {
      if (this.eyesImg && this.state !== 'sleep') this.eyesImg.src = packFileUrl(this.packId, open);
    }, BLINK_CLOSED_MS);
  }
}
