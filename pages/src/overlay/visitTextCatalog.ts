// The lines the pets speak during visits and trips: the built-in German set,
// the copy the game server hands out (kept in local storage with its version)
// and picking one line with its placeholders filled.
//   showBubble(pickVisitText('arrivals', { host, guest }));
import { api } from '../shared';

export const VISIT_TEXTS_KEY = 'vesk_visit_texts_v1';

export const VISIT_TEXT_CATEGORIES = [
  'arrivals',
  'host_greetings',
  'guest_custom_message',
  'guest_smalltalk',
  'guest_likes',
  'guest_subs',
  'host_subs',
  'guest_no_subs_bye',
  'host_no_subs_bye',
  'departures',
  'guest_pat_reactions',
  'outbound_departures',
  'outbound_returns',
] as const;

export type VisitTextCategory = (typeof VISIT_TEXT_CATEGORIES)[number];
export type VisitTexts = Record<VisitTextCategory, string[]>;

export const DEFAULT_VISIT_TEXTS: Readonly<Record<VisitTextCategory, readonly string[]>> = {
  arrivals: ['Hey {host}! {guest} ist angekommen! 🧳'],
  host_greetings: ['Schön dass du da bist, {guest}! 💬'],
  guest_custom_message: ['💬 „{message}“'],
  guest_smalltalk: ['Schicker Desktop hier! ✨'],
  guest_likes: ['Hier sind +{likes} Likes für dich! ♥'],
  guest_subs: ['Überraschungs-Abo dagelassen! ★🎉'],
  host_subs: ['WOW, danke für das Abo, {guest}! ★'],
  guest_no_subs_bye: ['Viel Spaß noch! ♥'],
  host_no_subs_bye: ['Danke für den Besuch! Schönen Reisebonus noch! ✨'],
  departures: ['Koffer wieder geschnappt – bis bald! 🧳👋'],
  guest_pat_reactions: ['Hehe, danke! ♥'],
  outbound_departures: ['Koffer gepackt – bis gleich, bin bei {guest}! 🧳✈️'],
  outbound_returns: ['Zurück vom Ausflug zu {guest}! 🧳 Reisebonus wartet im Briefkasten! ✨'],
};

export interface VisitTextsCache {
  version: string;
  texts: VisitTexts;
}

export interface VisitTextValues {
  host?: string;
  guest?: string;
  likes?: number | string;
  subs?: number | string;
  message?: string;
}

export type FetchStatus = 'updated' | 'current' | 'error';

let cache: VisitTextsCache | null = null;
let request: Promise<{ status: FetchStatus; version: string }> | null = null;

function defaultTexts(): VisitTexts {
  const copy = {} as VisitTexts;
  for (const category of VISIT_TEXT_CATEGORIES) copy[category] = [...DEFAULT_VISIT_TEXTS[category]];
  return copy;
}

/** The built-in set with every category the input fills with usable lines replaced. */
export function mergeVisitTexts(input?: unknown): VisitTexts {
  const texts = defaultTexts();
  if (typeof input !== 'object' || input === null) return texts;
  const given = input as Record<string, unknown>;
  for (const category of VISIT_TEXT_CATEGORIES) {
    const value = given[category];
    if (!Array.isArray(value)) continue;
    const lines = value.filter((line): line is string => typeof line === 'string' && line.trim() !== '');
    if (lines.length > 0) texts[category] = lines;
  }
  return texts;
}

export function loadVisitTexts(): VisitTextsCache {
  if (cache) return cache;
  try {
    const text = localStorage.getItem(VISIT_TEXTS_KEY);
    const stored = text === null ? null : (JSON.parse(text) as unknown);
    if (typeof stored === 'object' && stored !== null) {
      const record = stored as Record<string, unknown>;
      cache = {
        version: typeof record.version === 'string' ? record.version : '',
        texts: mergeVisitTexts(record.texts),
      };
      return cache;
    }
  } catch {
    // an unreadable cache counts as none
  }
  cache = { version: '', texts: defaultTexts() };
  return cache;
}

export function saveVisitTexts(next: VisitTextsCache): void {
  cache = next;
  try {
    localStorage.setItem(VISIT_TEXTS_KEY, JSON.stringify(next));
  } catch {
    // the memory copy still serves this page
  }
}

async function fetchOnce(): Promise<{ status: FetchStatus; version: string }> {
  const cached = loadVisitTexts();
  let reply;
  try {
    reply = await api.getVisitTexts(cached.version || undefined);
  } catch {
    return { status: 'error', version: cached.version };
  }
  const version = typeof reply.version === 'string' ? reply.version : '';
  if (reply.changed === true && reply.texts) {
    saveVisitTexts({ version, texts: mergeVisitTexts(reply.texts) });
    return { status: 'updated', version };
  }
  if (version !== '' && version !== cached.version) saveVisitTexts({ version, texts: cached.texts });
  return { status: 'current', version: version || cached.version };
}

/** Asks the game server for newer texts; calls while one request runs share its result. */
export function fetchVisitTexts(): Promise<{ status: FetchStatus; version: string }> {
  if (!request) {
    request = fetchOnce().finally(() => {
      request = null;
    });
  }
  return request;
}

const PLACEHOLDER = /\{(host|guest|likes|subs|message)\}/g;

/** One random line of the category with the given values filled in, as plain text. */
export function pickVisitText(category: VisitTextCategory, values: VisitTextValues = {}): string {
  const builtIn = DEFAULT_VISIT_TEXTS[category];
  const stored = loadVisitTexts().texts[category];
  const lines = Array.isArray(stored) && stored.length > 0 ? stored : builtIn;
  const picked = lines[Math.min(lines.length - 1, Math.floor(Math.random() * lines.length))];
  const line = picked ? picked : (builtIn[0] ?? '');
  // One pass: inserted values are never searched for placeholders again.
  return line.replace(PLACEHOLDER, (whole, name: keyof VisitTextValues) => {
    const value = values[name];
    return value === undefined || value === null ? whole : String(value);
  });
}

/** Drops the memory copy (tests start each case from storage). */
export function forgetVisitTextsCache(): void {
  cache = null;
}
