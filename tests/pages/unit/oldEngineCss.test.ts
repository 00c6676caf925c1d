// The check of the browser-source page's built styles against Chromium 103
// (oldEngine.ts): what it lets through and what it names, after MDN's data.
import { describe, expect, it } from 'vitest';
import { newerCss } from '../browser/oldEngine';

// The idle loops' way: a registered number, animated, that a transform follows.
const REGISTERED_NUMBER =
  '@property --breath{syntax:"<number>";inherits:false;initial-value:0}' +
  '.state-idle .avatar-stage{transform:translateY(calc(var(--breath) * -2px));animation:3.2s infinite chibi-breathe}' +
  '@keyframes chibi-breathe{0%,to{--breath:0}50%{--breath:1}}';

describe('styles newer than Chromium 103', () => {
  it.each([
    ['a registered number animated in key frames', REGISTERED_NUMBER, []],
    ['an at-rule of Chromium 105', '@container (min-width:10px){.a{color:red}}', ['@container']],
    ['a property of Chromium 114', '.a{text-wrap:balance}', ['text-wrap']],
    ['a pseudo-class of Chromium 105', '.a:has(b){color:red}', [':has']],
    // As a property font-feature-settings is old; as a font's descriptor it came with Chromium 140.
    ['a descriptor newer than its at-rule', '@font-face{font-family:x;font-feature-settings:"liga"}', ['@font-face font-feature-settings']],
    ['a descriptor MDN does not know', '@property --x{syntax:"*";inherits:false;shape:round}', ['@property shape']],
  ])('%s', (_case, css, expected) => {
    expect(newerCss(css)).toEqual(expected);
  });

  it('an engine before registered properties lacks the at-rule and each of its descriptors', () => {
    expect(newerCss(REGISTERED_NUMBER, 84)).toEqual([
      '@property',
      '@property syntax',
      '@property inherits',
      '@property initial-value',
    ]);
  });
});
