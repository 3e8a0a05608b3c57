// Shows the page with a busy scripted channel and saves screenshots:
//   node testing/demo.mjs [out-dir]
import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import { preparePage, startServer, launchBrowser, openChat, emit } from './page-harness.js';
import { demoEvents } from './demo-scenario.js';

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
        load_emotes: { value: { ...(await (await fetch(`${server.url}emotes.json`)).json()), base_url: emoteBase } },
      },
    });
    await page.waitForTimeout(200);
    await emit(page, ...demoEvents());
    await page.waitForTimeout(2500);
    await page.screenshot({ path: join(out, `${name}.png`) });
    console.log(join(out, `${name}.png`), page.errors.map(String));
    await page.close();
  }
} finally {
  await browser.close();
  await server.close();
  await page0.cleanup();
}
