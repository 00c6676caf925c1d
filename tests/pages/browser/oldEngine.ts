// The oldest engine the browser-source page must run in: the embedded
// Chromium of streaming software, which can be as old as version 103. After
// MDN's compatibility data: what that version lacks of the JavaScript
// built-ins and the web APIs, taken away from a page before it runs, and
// checks that a built page's script and styles use nothing newer.
//   await tab.addInitScript(takeAwayNewerApis, newerApis());
import { createRequire } from 'node:module';
import { parse } from 'acorn';

// Node reads the 20 MB of data at once; as an imported module it would be transformed first.
const bcd = createRequire(import.meta.url)('@mdn/browser-compat-data') as Record<'api' | 'css' | 'javascript', unknown>;

export const OLDEST_CHROMIUM = 103;

interface Compat {
  support?: { chrome?: SupportStatement | SupportStatement[] };
}
interface SupportStatement {
  version_added?: string | boolean | null;
  version_removed?: string | boolean | null;
  flags?: unknown;
  prefix?: string;
  alternative_name?: string;
}
type Feature = { __compat?: Compat } & { [key: string]: unknown };

function versionOf(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const version = Number(value.replace('≤', ''));
  return Number.isFinite(version) ? version : null;
}

/** Whether Chromium `version` has the feature under its own name, without a flag. */
export function chromiumHas(compat: Compat | undefined, version = OLDEST_CHROMIUM): boolean {
  const chrome = compat?.support?.chrome;
  const statements = chrome === undefined ? [] : Array.isArray(chrome) ? chrome : [chrome];
  return statements.some((s) => {
    if (s.flags || s.prefix || s.alternative_name) return false;
    if (s.version_added === true) return true;
    const added = versionOf(s.version_added);
    const removed = versionOf(s.version_removed);
    return added !== null && added <= version && (removed === null || removed > version);
  });
}

/** A name on an object: a global (owner empty) or a member of the object at `owner`. */
export interface ApiName {
  owner: string[];
  name: string;
  /** 'own': on the owner itself; 'both': also on its prototype. */
  on: 'own' | 'both';
}

function members(feature: Feature): Array<[string, Feature]> {
  return Object.entries(feature).filter(
    (entry): entry is [string, Feature] => entry[0] !== '__compat' && typeof entry[1] === 'object' && entry[1] !== null,
  );
}

const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;

/** Every built-in, interface, global and member that Chromium 103 did not have. */
export function newerApis(version = OLDEST_CHROMIUM): ApiName[] {
  const names: ApiName[] = [];
  const walkBuiltins = (owner: string[], feature: Feature) => {
    for (const [key, member] of members(feature)) {
      if (!IDENTIFIER.test(key)) continue;
      if (key === owner[owner.length - 1]) {
        // The constructor: a built-in whose prototype came first (Iterator) had no global name before it.
        if (!chromiumHas(member.__compat, version)) names.push({ owner: owner.slice(0, -1), name: key, on: 'own' });
        continue;
      }
      if (!chromiumHas(member.__compat, version)) names.push({ owner, name: key, on: 'both' });
      else if (owner.length < 2) walkBuiltins([...owner, key], member);
    }
  };
  walkBuiltins([], (bcd.javascript as { builtins: Feature }).builtins);
  for (const [key, api] of members(bcd.api as unknown as Feature)) {
    if (!IDENTIFIER.test(key)) continue;
    if (!chromiumHas(api.__compat, version)) {
      names.push({ owner: [], name: key, on: 'own' });
      continue;
    }
    for (const [member, feature] of members(api)) {
      if (member === key || member.endsWith('_event') || member.endsWith('_permission')) continue;
      if (chromiumHas(feature.__compat, version)) continue;
      const isStatic = member.endsWith('_static');
      const name = isStatic ? member.slice(0, -'_static'.length) : member;
      if (!IDENTIFIER.test(name)) continue;
      names.push({ owner: [key], name, on: isStatic ? 'own' : 'both' });
      // The window's members are the global object's own.
      if (key === 'Window' && !isStatic) names.push({ owner: [], name, on: 'own' });
    }
  }
  return names;
}

/** Runs in the page before its scripts: deletes each of `names` where it is. */
export function takeAwayNewerApis(names: ApiName[]): void {
  const global = globalThis as unknown as Record<string, unknown>;
  for (const { owner, name, on } of names) {
    let target: unknown = global;
    for (const part of owner) target = target === null || target === undefined ? undefined : (target as Record<string, unknown>)[part];
    if (target === null || (typeof target !== 'object' && typeof target !== 'function')) continue;
    const holders: unknown[] = [target];
    if (on === 'both') holders.push((target as { prototype?: unknown }).prototype);
    for (const holder of holders) {
      if (holder !== null && (typeof holder === 'object' || typeof holder === 'function')) {
        try {
          delete (holder as Record<string, unknown>)[name];
        } catch {
          // a property that cannot be deleted stays
        }
      }
    }
  }
}

/** The script's syntax error for an engine of ES2022 (all that Chromium 103 parses), or null. */
export function newerSyntax(script: string): string | null {
  try {
    parse(script, { ecmaVersion: 2022, sourceType: 'module' });
    return null;
  } catch (error) {
    return (error as Error).message;
  }
}

function cssFeatureMissing(table: Record<string, Feature>, name: string, version: number): boolean {
  const feature = Object.prototype.hasOwnProperty.call(table, name) ? table[name] : undefined;
  return !feature || !chromiumHas(feature.__compat, version);
}

// An at-rule whose block holds declarations, not rules (@property, @font-face):
// the names declared there are that at-rule's descriptors.
const DESCRIPTOR_BLOCK = /@([a-z-]+)[^{};]*\{([^{}]*)\}/g;

/**
 * The properties, at-rules, at-rule descriptors and pseudo-classes of a
 * (minified) style sheet that Chromium `version` did not have, or that MDN
 * does not know. Custom properties (--name) count as the one feature they are.
 */
export function newerCss(css: string, version = OLDEST_CHROMIUM): string[] {
  const found = new Set<string>();
  const tables = bcd.css as unknown as Record<'properties' | 'at-rules' | 'selectors', Record<string, Feature>>;
  for (const [, name] of css.matchAll(/@([a-z-]+)/g)) {
    if (cssFeatureMissing(tables['at-rules'], name, version)) found.add(`@${name}`);
  }
  const rules = css.replace(DESCRIPTOR_BLOCK, (_block, atRule: string, body: string) => {
    const known = Object.prototype.hasOwnProperty.call(tables['at-rules'], atRule);
    const descriptors = (known ? tables['at-rules'][atRule] : {}) as Record<string, Feature>;
    for (const [, name] of `;${body}`.matchAll(/;\s*([a-z-]+)\s*:/g)) {
      if (cssFeatureMissing(descriptors, name, version)) found.add(`@${atRule} ${name}`);
    }
    return '';
  });
  for (const [, name] of rules.matchAll(/[{;]\s*([a-z-]+)\s*:/g)) {
    const property = name.startsWith('--') ? 'custom-property' : name;
    if (cssFeatureMissing(tables.properties, property, version)) found.add(name);
  }
  for (const [, selector] of rules.matchAll(/(?:^|[};])([^{};@]+)\{/g)) {
    for (const [, name] of selector.matchAll(/::?([a-z-]+)/g)) {
      if (cssFeatureMissing(tables.selectors, name, version)) found.add(`:${name}`);
    }
  }
  return [...found];
}
