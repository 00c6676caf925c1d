// Page logic tests in Node (no browser).
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    include: ['tests/pages/unit/**/*.test.ts'],
    environment: 'node',
  },
});
