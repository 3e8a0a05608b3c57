// Shows the page with a busy scripted channel and saves screenshots:
//   node testing/demo.mjs [out-dir]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { preparePage, startServer, launchBrowser, openChat, emit } from './page-harness.js';
import { demoEvents, demoHistory } from './demo-scenario.js';

const out = process.argv[2] ?? '/tmp/velmo-demo';
await mkdir(out, { recursive: true });
const page0 = await preparePage();
const server = await startServer(page0.dir);
const browser = await launchBrowser();
const emoteBase = `${server.url}emotes-demo/`;
try {
  for (const [name, viewport] of [
    ['small', { width: 800, height: 550 }],
    ['fullhd', { width: 1920, height: 1080 }],
  ]) {
    const page = await openChat(browser.context, server.url, {
      viewport,
      responses: {
        // A listener who has chosen a name: the chat, not the first start.
        load_app_config: { value: JSON.stringify({ directNick: 'Ich' }) },
        load_emotes: { value: { ...(await (await fetch(`${server.url}emotes.json`)).json()), base_url: emoteBase } },
        history_lines: { value: demoHistory().lines },
        history_search: { value: demoHistory().hits },
      },
    });
    await page.waitForTimeout(200);
    await emit(page, ...demoEvents());
    await page.waitForTimeout(2500);
    await page.screenshot({ path: join(out, `${name}.png`) });
    console.log(join(out, `${name}.png`), page.errors.map(String));
    // The search across every kept conversation, from the keyboard.
    await page.keyboard.press('Control+f');
    await page.check('#chatSearchAll');
    await page.fill('#chatSearchInput', 'garten');
    await page.waitForSelector('.history-hit');
    await page.focus('#chatSearchInput');
    await page.keyboard.press('ArrowDown');
    await page.screenshot({ path: join(out, `${name}-search.png`) });
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  await page0.cleanup();
}
