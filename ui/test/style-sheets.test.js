import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import { join, dirname, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { STYLE_SHEETS } from '../build.mjs';

const src = join(dirname(fileURLToPath(import.meta.url)), '../src');

async function sheetsUnder(dir) {
  const found = [];
  for (const entry of await readdir(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && entry.name.endsWith('.css')) found.push(relative(src, join(entry.parentPath, entry.name)));
  }
  return found.sort();
}

test('every style sheet beside a feature goes into exactly one served sheet, and every listed one exists', async () => {
  const listed = Object.values(STYLE_SHEETS).flat();
  assert.deepEqual([...listed].sort(), await sheetsUnder(src));
  assert.equal(new Set(listed).size, listed.length);
});
