// Page tests in Debian's Chromium, driven by playwright-core against the built
// pages (pages/dist) served on loopback.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/pages/browser/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: true,
    // Pages answer through real servers and timers; leave room on a busy machine.
    expect: { poll: { timeout: 10_000 } },
  },
});
