// Bundles the page into the files the program embeds:
//   node build.mjs --settings page-settings.json --out DIR
import { build } from 'esbuild';
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && process.argv[i + 1] ? process.argv[i + 1] : fallback;
}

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
  ['style.css', 'style.css'],
  ['android.css', 'android.css'],
  ['diagnostics.css', 'diagnostics.css'],
  ['settings.css', 'settings.css'],
  ['panels.css', 'panels.css'],
  ['look.css', 'look.css'],
  ['logo-wide.png', 'logo-wide.png'],
];
await Promise.all(copies.map(([from, to]) => copyFile(join(here, from), join(out, to))));

// The built-in emote catalogue points at the emote folder of the community web
// host this build is made for.
const catalogue = JSON.parse(await readFile(join(here, 'emotes.json'), 'utf8'));
if (settings.communityHost) {
  const port = Number(settings.webPort) && Number(settings.webPort) !== 443 ? `:${settings.webPort}` : '';
  catalogue.base_url = `https://${settings.communityHost}${port}/static/emocache/`;
}
await writeFile(join(out, 'emotes.json'), `${JSON.stringify(catalogue, null, 2)}\n`);
