// The overlay frame's elements, looked up once when the script loads, and the
// own pet's renderer drawn into the avatar box.
//   dom.petDock.style.left = '8px';
import { AvatarRenderer } from '../shared';

function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const el = document.getElementById(id);
  if (!el) throw new Error(`Element #${id} fehlt`);
  return el as T;
}

export const dom = {
  overlayRoot: byId('overlayRoot'),
  guestsLayer: byId('guestsLayer'),
  petDock: byId('petDock'),
  speechBubble: byId('speechBubble'),
  hoverControls: byId('hoverControls'),
  levelBadge: byId('levelBadge'),
  xpMini: byId('xpMini'),
  particleLayer: byId('particleLayer'),
  avatarContainer: byId('avatarContainer'),
  btnPat: byId<HTMLButtonElement>('btnPat'),
  btnLike: byId<HTMLButtonElement>('btnLike'),
  btnSub: byId<HTMLButtonElement>('btnSub'),
  btnHub: byId<HTMLButtonElement>('btnHub'),
  wholeFrameCover: byId('wholeFrameCover'),
};

export const petRenderer = new AvatarRenderer(dom.avatarContainer);
