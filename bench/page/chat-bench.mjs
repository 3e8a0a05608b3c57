// Chat ingest and render benchmark in Chromium, run by hand:
//   node bench/page/chat-bench.mjs [rounds]
// Prints each figure beside a naive baseline measured in the same page and run:
// the same rows as plain text through textContent.
import {
  preparePage,
  startServer,
  launchBrowser,
  openChat,
  emit,
} from "../../ui/testing/page-harness.js";
import { DEMO_LINES, demoUsers } from "../../ui/testing/demo-scenario.js";

const rounds = Number(process.argv[2] ?? 7);
const INGEST_LINES = 10_000;
const RENDER_ROWS = 1000;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Lines as the core sends them: colours, links, emote codes, mentions of listed nicks.
function lines(channel, count, start) {
  return Array.from({ length: count }, (_, i) => {
    const [nick, text] = DEMO_LINES[i % DEMO_LINES.length];
    return [
      "irc-message",
      {
        connection_id: 1,
        channel,
        nick,
        text: `${text} @Anna ${i}`,
        time: "20:15",
        type: "normal",
        ts: start + i * 1000,
        msgid: `${channel}-${start}-${i}`,
      },
    ];
  });
}

const built = await preparePage();
const server = await startServer(built.dir);
const browser = await launchBrowser();
try {
  const catalogue = await (await fetch(`${server.url}emotes.json`)).json();
  const page = await openChat(browser.context, server.url, {
    responses: {
      load_emotes: {
        value: { ...catalogue, base_url: `${server.url}emotes-demo/` },
      },
    },
  });
  await page.waitForTimeout(300);
  await emit(
    page,
    [
      "irc-status",
      {
        connection_id: 1,
        connected: true,
        connecting: false,
        nick: "Ich",
        host: "bench",
      },
    ],
    ...["#a", "#b", "#ingest"].map((channel) => [
      "irc-names",
      { connection_id: 1, channel, users: demoUsers() },
    ]),
  );

  // Ingest: events into a background tab, through the bridge, filter and store.
  const ingest = [];
  const ingestBase = [];
  for (let r = 0; r < rounds; r += 1) {
    const events = lines(`#ingest${r}`, INGEST_LINES, Date.now() - 3_600_000);
    ingest.push(
      await page.evaluate((list) => {
        const t0 = performance.now();
        window.__emit(list);
        return performance.now() - t0;
      }, events),
    );
    ingestBase.push(
      await page.evaluate((list) => {
        const kept = [];
        const t0 = performance.now();
        for (const [, p] of list) {
          const row = document.createElement("div");
          row.textContent = `${p.time} ${p.nick}: ${p.text}`;
          kept.push(row);
        }
        window.__keep = kept;
        return performance.now() - t0;
      }, events),
    );
  }

  // Full render: switching between two tabs of 1000 formatted rows each.
  await emit(
    page,
    ...lines("#a", RENDER_ROWS, Date.now() - 7_200_000),
    ...lines("#b", RENDER_ROWS, Date.now() - 7_200_000),
  );
  const render = [];
  const renderBase = [];
  let shown = null;
  for (let r = 0; r < rounds; r += 1) {
    render.push(
      await page.evaluate(
        (target) => {
          const tab = document.querySelector(
            `#channelList [data-target="${target}"]`,
          );
          const view = document.getElementById("chatContainer");
          const t0 = performance.now();
          tab.click();
          void view.scrollHeight; // include style and layout
          return performance.now() - t0;
        },
        r % 2 ? "#a" : "#b",
      ),
    );
    shown ??= await page.evaluate(() => ({
      rows: document.querySelectorAll("#chatContainer .chat-msg").length,
      emotes: document.querySelectorAll("#chatContainer .chat-emote").length,
      mentions: document.querySelectorAll("#chatContainer .msg-mention").length,
    }));
    renderBase.push(
      await page.evaluate(() => {
        const view = document.getElementById("chatContainer");
        const messages = [...view.children].map((row) => row.textContent);
        const t0 = performance.now();
        view.textContent = "";
        const fragment = document.createDocumentFragment();
        for (const text of messages) {
          const row = document.createElement("div");
          row.textContent = text;
          fragment.append(row);
        }
        view.append(fragment);
        view.scrollTop = view.scrollHeight;
        void view.scrollHeight;
        return performance.now() - t0;
      }),
    );
  }

  const perLine = (ms) => (ms * 1000) / INGEST_LINES;
  const i = median(ingest);
  const ib = median(ingestBase);
  const f = median(render);
  const fb = median(renderBase);
  console.log(
    `rounds: ${rounds} (medians); a render shows ${shown.rows} rows with ${shown.emotes} emotes and ${shown.mentions} mentions`,
  );
  console.log(
    `ingest, background tab: ${perLine(i).toFixed(2)} µs/line   baseline (textContent rows): ${perLine(ib).toFixed(2)} µs/line   ratio ${(i / ib).toFixed(2)} (target ≤ 2)`,
  );
  console.log(
    `full render, ${RENDER_ROWS} rows: ${f.toFixed(1)} ms   baseline (textContent rows): ${fb.toFixed(1)} ms   ratio ${(f / fb).toFixed(2)} (target ≤ 3)`,
  );
  console.log(
    `per 100 rows: ${(f / (RENDER_ROWS / 100)).toFixed(2)} ms (target < 16.7 ms, one 60 Hz frame)`,
  );
  if (page.errors.length) console.log("page errors:", page.errors.map(String));
} finally {
  await browser.close();
  await server.close();
  await built.cleanup();
}
