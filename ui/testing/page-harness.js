// Loads the bundled page in Debian's Chromium with a scripted core: the injected
// interface records every invoke, answers from a table, and replays events.
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { tmpdir } from 'node:os';
import { extname, join, normalize, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const uiDir = join(dirname(fileURLToPath(import.meta.url)), '..');

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  // Nothing but the loopback server may be reached.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

// A 1×1 transparent PNG for emote pictures served by the test server.
export const TINY_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

// A simple face (or a coloured tile for animations) so screenshots show where
// pictures go.
function demoPicture(path) {
  const animated = path.endsWith('.gif');
  const hue = [...path].reduce((h, c) => (h * 31 + c.charCodeAt(0)) % 360, 7);
  return animated
    ? `<svg xmlns="http://www.w3.org/2000/svg" width="48" height="32"><rect rx="6" width="48" height="32" fill="hsl(${hue} 70% 55%)"/><text x="24" y="21" font-size="11" text-anchor="middle" fill="#fff" font-family="sans-serif">GIF</text></svg>`
    : `<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><circle cx="16" cy="16" r="15" fill="#fcc21b"/><circle cx="11" cy="13" r="2.5" fill="#5d4037"/><circle cx="21" cy="13" r="2.5" fill="#5d4037"/><path d="M9 20 q7 7 14 0" stroke="#5d4037" stroke-width="2.5" fill="none"/></svg>`;
}

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.gif': 'image/gif',
};

// The page as CMake bundled it, or a fresh bundle made for this run.
export async function preparePage() {
  const given = process.env.VELMO_PAGE_DIR;
  if (given) {
    try {
      if ((await stat(join(given, 'app.js'))).isFile()) return { dir: given, cleanup: async () => {} };
    } catch {
      // Not built yet: bundle ourselves.
    }
  }
  const dir = await mkdtemp(join(tmpdir(), 'velmo-page-'));
  await promisify(execFile)(process.execPath, [join(uiDir, 'build.mjs'), '--out', dir], { cwd: uiDir });
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Serves the page, plus /emotes-remote/* (tiny pictures) and /emotes-local/*
// (always missing) for the picture fallback. Records every request path.
export async function startServer(pageDir) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(path);
    if (path.startsWith('/emotes-demo/')) {
      res.writeHead(200, { 'content-type': 'image/svg+xml' });
      res.end(demoPicture(path));
      return;
    }
    if (path.startsWith('/emotes-remote/') && !path.includes('missing')) {
      res.writeHead(200, { 'content-type': 'image/png' });
      res.end(TINY_PNG);
      return;
    }
    const file = normalize(join(pageDir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(pageDir) || path.startsWith('/emotes-')) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        'content-type': TYPES[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}

export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), 'velmo-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 800 },
    locale: 'de-DE',
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its scripts: the scripted core.
function scriptedCore(responses) {
  const handlers = new Map();
  window.__VELMO_PLATFORM__ = 'linux';
  window.__invokes = [];
  window.__VELMO_IPC__ = {
    invoke(command, args) {
      window.__invokes.push({ command, args: args ?? null, at: performance.now() });
      // A test may answer from a script of its own (set up in `beforeLoad`).
      const scripted = window.__answer?.(command, args);
      if (scripted !== undefined) return Promise.resolve(scripted);
      const answer = responses[command];
      if (answer && 'error' in answer) return Promise.reject(new Error(answer.error));
      return Promise.resolve(answer ? answer.value : null);
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event).delete(handler);
    },
  };
  window.__emit = (list) => {
    for (const [event, payload] of list) for (const h of handlers.get(event) ?? []) h({ event, payload });
  };
}

// Opens the page; `responses` maps command → {value} or {error}; `beforeLoad`
// runs before the page's scripts (a fake clock, say).
export async function openChat(context, baseUrl, { responses = {}, viewport, beforeLoad } = {}) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  await page.addInitScript(scriptedCore, responses);
  if (beforeLoad) await beforeLoad(page);
  await page.goto(baseUrl);
  await page.waitForFunction(() => window.__invokes.some((i) => i.command === 'app_ready'));
  return page;
}

// Replays core events: emit(page, ['irc-message', {...}], ...).
export function emit(page, ...events) {
  return page.evaluate((list) => window.__emit(list), events);
}

export function invokes(page, command) {
  return page.evaluate((name) => window.__invokes.filter((i) => i.command === name), command);
}

export const CHAT_ROWS = '#chatContainer > .chat-msg';
