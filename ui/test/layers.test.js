import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkLayers } from '../testing/layer-check.js';

const here = dirname(fileURLToPath(import.meta.url));

test('the layer check names every wrong import, every loop between features, every write to the model from outside and all module-level state outside the model', async () => {
  assert.deepEqual(await checkLayers(join(here, '../testing/fixtures/layers/wrong')), [
    'extra/loose.js:1: outside the layers ground, model, features, start',
    'features/chat/view.js:3: keeps state in a module-level let; state belongs to the model',
    'features/chat/view.js:4: keeps state in an exported container seen; state belongs to the model',
    'features/chat/view.js:7: keeps state in an exported container parts; state belongs to the model',
    "features/input/send.js:1: uses the core interface directly; call the ground's command functions",
    'features/input/send.js:3: reaches into feature chat (features/chat/view.js); import its index.js',
    'features/input/send.js:8: changes model state outside the model',
    'features/input/send.js:9: changes model state outside the model',
    'model/state.js:1: imports upward from features/chat/view.js',
    'start/app.js:5: changes model state outside the model',
    'features chat -> input -> chat: import each other in a loop',
  ]);
});

test('the page keeps its layers: nothing imports upward, into another feature or round a loop, only the model writes and keeps its state', async () => {
  assert.deepEqual(await checkLayers(join(here, '../src')), []);
});
