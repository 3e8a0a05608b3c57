// Bundles the page into the files the program embeds:
//   node build.mjs --settings page-settings.json --out DIR
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { realpathSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// Each served style sheet is put together from the sheets beside the features
// (paths below src/), in this order: where two rules match alike, the later wins.
export const STYLE_SHEETS = Object.freeze({
  // The frame, chat rows and the default dark look.
  'style.css': [
    'start/page.css',
    'features/header/header.css',
    'features/radio/radio.css',
    'features/header/status.css',
    'features/layout/main-layout.css',
    'features/tabs/tabs.css',
    'features/chat/chat-view.css',
    'features/input/input-bar.css',
    'features/users/user-list.css',
    'features/stream/stream.css',
    'features/layout/small-windows.css',
    'start/shared.css',
    'features/menus/menus.css',
    'features/chat/message-actions.css',
    'features/nick/nick.css',
    'features/profile/profile-card.css',
    'features/chat/chat-search.css',
    'features/history/history.css',
    'features/chat/hover-preview.css',
  ],
  'diagnostics.css': ['features/diagnostics/diagnostics.css'],
  'settings.css': [
    'features/settings/settings-dialog.css',
    'features/settings/preview.css',
    'features/segmented/segmented.css',
    'features/layout/media-off.css',
  ],
  // The greeting box, the about and update pane and the emote picker.
  'panels.css': [
    'features/greeting/greeting-box.css',
    'features/updates/update-pane.css',
    'features/picker/emote-picker.css',
  ],
  // The chosen look on top of the frame.
  'look.css': ['features/looks/look.css'],
});

async function writeStyleSheets(out) {
  for (const [name, parts] of Object.entries(STYLE_SHEETS)) {
    const texts = await Promise.all(parts.map((part) => readFile(join(here, 'src', part), 'utf8')));
    await writeFile(join(out, name), texts.join('\n'));
  }
}

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

async function bundlePage() {
  const out = option('--out', join(here, 'dist'));
  const settingsFile = option('--settings', null);
  const settings = settingsFile ? JSON.parse(await readFile(settingsFile, 'utf8')) : {};

  await mkdir(out, { recursive: true });
  await build({
    entryPoints: {
      app: join(here, 'src/start/app.js'),
      diagnostics: join(here, 'src/start/diagnostics.js'),
      platform: join(here, 'src/start/platform.js'),
    },
    outdir: out,
    bundle: true,
    format: 'iife',
    target: 'es2022',
    minify: true,
    legalComments: 'none',
    define: { VELMO_BUILD: JSON.stringify(settings) },
    logLevel: 'warning',
  });

  const copies = [
    ['node_modules/hls.js/dist/hls.min.js', 'hls.min.js'],
    ['index.html', 'index.html'],
    ['android.css', 'android.css'],
    ['logo-wide.png', 'logo-wide.png'],
  ];
  await Promise.all(copies.map(([from, to]) => copyFile(join(here, from), join(out, to))));
  await writeStyleSheets(out);

  // The built-in emote catalogue points at the emote folder of the community web
  // host this build is made for.
  const catalogue = JSON.parse(await readFile(join(here, 'emotes.json'), 'utf8'));
  if (settings.communityHost) {
    const port = Number(settings.webPort) && Number(settings.webPort) !== 443 ? `:${settings.webPort}` : '';
    catalogue.base_url = `https://${settings.communityHost}${port}/static/emocache/`;
  }
  await writeFile(join(out, 'emotes.json'), `${JSON.stringify(catalogue, null, 2)}\n`);
}

// Imported (by the tests, for the list of style sheets) it builds nothing. The
// script's path is compared as the file system resolves it, as Node does for
// the module's own address, so a link in the path still builds.
const script = process.argv[1] ? realpathSync(resolve(process.argv[1])) : '';
if (script === fileURLToPath(import.meta.url)) await bundlePage();
