import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatIrcText, stripIrcCodes, IRC_COLORS } from '../src/ground/text/irc-format.js';
import { contrastRatio } from '../src/ground/color/color.js';
import { escapeHtml, escapeRegex } from '../src/ground/text/escape.js';
import { applyCatalogue, currentEmoteSet } from '../src/model/emotes.js';
import { resetState } from '../src/model/state.js';

const BASE = 'emote://localhost/';
resetState();
applyCatalogue({
  base_url: BASE,
  emotes: { ':-D': '1f603.png', ':D': '1f603.png', '<3': '2764.png', ':)': '1f642.png', CATJAM: 'catjam.gif' },
});

const plain = { ircColors: true, emotesEnabled: false };
const withEmotes = { ircColors: true, emotesEnabled: true };

const formatting = [
  {
    name: 'colour with background, reset ends it',
    input: '\x034,2Wort\x0f danach',
    want: '<span style="color:#391010;background-color:#3b82f6">Wort</span> danach',
  },
  { name: 'colour 16 wraps to white', input: '\x0316x', want: '<span style="color:var(--irc-0,#ffffff)">x</span>' },
  {
    name: 'colour 99 wraps to 3',
    input: '\x0399,99x',
    want: '<span style="color:#053b29;background-color:#10b981">x</span>',
  },
  { name: 'bare colour with comma keeps the comma as text', input: 'a\x03,5b', want: 'a,5b' },
  {
    name: 'colour without background keeps a following comma',
    input: '\x034,x',
    want: '<span style="color:var(--irc-4,#ef4444)">,x</span>',
  },
  { name: 'overlapping toggles', input: '\x02A\x1dB\x02C', want: '<b>A</b><b><i>B</i></b><i>C</i>' },
  { name: 'underline and strikethrough', input: '\x1fu\x1es', want: '<u>u</u><u><s>s</s></u>' },
  { name: 'reverse is consumed', input: 'a\x16b', want: 'ab' },
  { name: 'codes at the very end', input: 'x\x02\x03\x1d', want: 'x' },
  { name: 'bare colour code at the end', input: 'x\x03', want: 'x' },
  { name: 'escaping of the five characters', input: `<&>"'`, want: '&lt;&amp;&gt;&quot;&#39;' },
];

for (const c of formatting) {
  test(`format: ${c.name}`, () => assert.equal(formatIrcText(c.input, plain), c.want));
}

test('format: colours off removes every code and styles nothing', () => {
  const input = '\x02fett\x02 \x034,12rot\x03 \x1dk\x1fu\x1es\x0f\x16 ende';
  assert.equal(formatIrcText(input, { ircColors: false, emotesEnabled: false }), 'fett rot kus ende');
  assert.equal(stripIrcCodes(input), 'fett rot kus ende');
  assert.equal(stripIrcCodes('a\x03,5b'), 'a,5b');
});

test('format: thousands of alternating toggles stay flat', () => {
  const input = '\x02a\x1d'.repeat(5000);
  const html = formatIrcText(input, plain);
  // No wrapper opens inside another run: the depth never passes the five styles.
  let depth = 0;
  let max = 0;
  for (const m of html.matchAll(/<(\/?)[a-z]+[^>]*>/g)) {
    depth += m[1] ? -1 : 1;
    max = Math.max(max, depth);
  }
  assert.ok(max <= 5, `nesting ${max}`);
  assert.equal(depth, 0);
});

const links = [
  {
    name: 'in parentheses followed by a full stop',
    input: 'Seite (https://example.org/seite).',
    want: 'Seite (<a class="chat-link" href="https://example.org/seite" target="_blank" rel="noopener noreferrer">https://example.org/seite</a>).',
  },
  {
    name: 'parenthesis inside the address',
    input: '(siehe https://example.org/a_(b).)',
    want: '(siehe <a class="chat-link" href="https://example.org/a_(b" target="_blank" rel="noopener noreferrer">https://example.org/a_(b</a>).)',
  },
  { name: 'too short is not linked', input: 'http://a', want: 'http://a' },
  {
    name: 'nine characters are linked',
    input: 'http://ab',
    want: '<a class="chat-link" href="http://ab" target="_blank" rel="noopener noreferrer">http://ab</a>',
  },
  {
    name: 'quotes end the address as text',
    input: 'https://x.de/"onmouseover="alert(1)',
    want: '<a class="chat-link" href="https://x.de/&quot;onmouseover=&quot;alert(1" target="_blank" rel="noopener noreferrer">https://x.de/&quot;onmouseover=&quot;alert(1</a>)',
  },
  {
    name: 'javascript is never linked',
    input: 'javascript:alert(1) JaVaScRiPt:x data:text/html,x file:///etc/passwd',
    want: 'javascript:alert(1) JaVaScRiPt:x data:text/html,x file:///etc/passwd',
  },
  {
    name: 'a formatting code ends the link',
    input: 'https://example.org/\x02x',
    want: '<a class="chat-link" href="https://example.org/" target="_blank" rel="noopener noreferrer">https://example.org/</a><b>x</b>',
  },
  {
    name: 'trailing entities are split off',
    input: 'https://example.org/x&gt;',
    want: '<a class="chat-link" href="https://example.org/x&amp;gt" target="_blank" rel="noopener noreferrer">https://example.org/x&amp;gt</a>;',
  },
  {
    name: 'an ampersand at the end stays in the address',
    input: 'https://example.org/a?b& und https://example.org/a&.',
    want: '<a class="chat-link" href="https://example.org/a?b&amp;" target="_blank" rel="noopener noreferrer">https://example.org/a?b&amp;</a> und <a class="chat-link" href="https://example.org/a&amp;" target="_blank" rel="noopener noreferrer">https://example.org/a&amp;</a>.',
  },
  {
    name: 'a long run of punctuation after an address',
    input: `https://example.org/x${'.'.repeat(50_000)}`,
    want: `<a class="chat-link" href="https://example.org/x" target="_blank" rel="noopener noreferrer">https://example.org/x</a>${'.'.repeat(50_000)}`,
  },
];

for (const c of links) {
  test(`links: ${c.name}`, () => assert.equal(formatIrcText(c.input, plain), c.want));
}

const img = (file, alt, title = alt) =>
  `<img class="chat-emote" src="${BASE}${file}" alt="${alt}" title="${title}" draggable="false">`;

const emotes = [
  { name: 'code at the start', input: ':-D hallo', want: `${img('1f603.png', ':-D')} hallo` },
  { name: 'code between spaces', input: 'a :D b', want: `a ${img('1f603.png', ':D')} b` },
  { name: 'code glued to a letter stays text', input: 'a:-D', want: 'a:-D' },
  { name: 'code glued after stays text', input: ':-Dx', want: ':-Dx' },
  { name: 'heart matches in its escaped form', input: 'ich <3 dich', want: `ich ${img('2764.png', '&lt;3')} dich` },
  { name: 'two codes in a row', input: ':) :)', want: `${img('1f642.png', ':)')} ${img('1f642.png', ':)')}` },
  { name: 'animated code', input: 'CATJAM', want: img('catjam.gif', 'CATJAM') },
  {
    name: 'code directly after a link stays text',
    input: 'https://example.org/:D',
    want: '<a class="chat-link" href="https://example.org/:D" target="_blank" rel="noopener noreferrer">https://example.org/:D</a>',
  },
  { name: 'emoji with its shortest code as title', input: 'so 😃 gut', want: `so ${img('1f603.png', '😃', ':D')} gut` },
  { name: 'emoji with variation selector', input: '❤️', want: img('2764.png', '❤', '&lt;3') },
  {
    name: 'code inside a colour run',
    input: '\x034 :D x',
    want: `<span style="color:var(--irc-4,#ef4444)"> ${img('1f603.png', ':D')} x</span>`,
  },
  {
    name: 'code touching a closing tag stays text',
    input: '\x034 :D',
    want: '<span style="color:var(--irc-4,#ef4444)"> :D</span>',
  },
];

for (const c of emotes) {
  test(`emotes: ${c.name}`, () =>
    assert.equal(formatIrcText(c.input, withEmotes, { emotes: currentEmoteSet() }), c.want));
}

test('emotes: switched off leaves codes as text', () => {
  assert.equal(formatIrcText(':-D', { ircColors: true, emotesEnabled: false }, { emotes: currentEmoteSet() }), ':-D');
});

test('a colour on a background of its own reads on it, for every pair of the sixteen', () => {
  const failures = [];
  IRC_COLORS.forEach((fgColor, fg) =>
    IRC_COLORS.forEach((bgColor, bg) => {
      const html = formatIrcText(`\x03${fg},${bg}x`, plain, { emotes: currentEmoteSet() });
      const [, color, background] =
        /^<span style="color:(#[0-9a-f]{6});background-color:(#[0-9a-f]{6})">x<\/span>$/.exec(html);
      assert.equal(background, bgColor);
      const ratio = contrastRatio(color, background);
      if (ratio < 4.5) failures.push(`${fg},${bg}: ${color} on ${background} ${ratio.toFixed(2)}`);
      // A pair that already reads keeps the sender's colour.
      if (contrastRatio(fgColor, bgColor) >= 4.5) assert.equal(color, fgColor, `${fg},${bg}`);
    }),
  );
  assert.deepEqual(failures, []);
});

// Every tag the formatter may produce; anything else in its output is injection.
const OWN_TAG =
  /^<(?:\/?(?:b|i|u|s|span|a)|span style="color:(?:#[0-9a-f]{6};background-color:#[0-9a-f]{6}|var\(--irc-\d{1,2},#[0-9a-f]{6}\))"|a class="chat-link" href="https?:\/\/[^"<>]*" target="_blank" rel="noopener noreferrer"|img class="chat-emote" src="[^"<>]*" alt="[^"<>]*" title="[^"<>]*" draggable="false")>$/;

const hostile = [
  '<img src=x onerror=alert(1)>',
  '<script>alert(1)</script>',
  '</span><b>fett</b>',
  '&lt;b&gt;nicht fett&lt;/b&gt;',
  '"><svg onload=alert(1)>',
  "' onmouseover='alert(1)",
  'https://x.de/<img src=x onerror=alert(1)>',
  'https://x.de/" onerror="alert(1)',
  '\x034,2<b>\x02<i>\x0f</i>',
  ':D<img src=x> <3<script>',
  '\u202eevil\u2028next',
];

test("hostile texts produce only the formatter's own elements", () => {
  applyCatalogue({ base_url: BASE, emotes: { ':D': '"><img src=x onerror=alert(1)>.png', '<b>': 'x.png' } });
  for (const input of hostile) {
    for (const settings of [plain, withEmotes, { ircColors: false, emotesEnabled: true }]) {
      const html = formatIrcText(input, settings, { emotes: currentEmoteSet() });
      for (const tag of html.match(/<[^>]*>/g) ?? []) {
        assert.match(tag, OWN_TAG, `input ${JSON.stringify(input)} produced ${tag}`);
      }
      assert.ok(!/<(?:script|svg|iframe)/i.test(html), html);
    }
  }
});

test('escapeHtml and escapeRegex', () => {
  assert.equal(escapeHtml(`a<b>&"'`), 'a&lt;b&gt;&amp;&quot;&#39;');
  const special = '.*+?^${}()|[]\\';
  assert.ok(new RegExp(`^${escapeRegex(special)}$`).test(special));
  assert.equal(escapeRegex('a-b/c'), 'a-b/c');
});

test('mention marks in formatted text: not inside links, the leading form only at the start', async () => {
  const { knownNames } = await import('../src/ground/text/mentions.js');
  const names = knownNames([{ nick: 'Anna' }, { nick: 'a|b' }], 'Ich');
  const context = { names, ownNick: 'Ich', nickColor: () => 'red' };
  const mark = (text) => formatIrcText(text, plain, context).replace(/ style="[^"]*"/g, '');
  assert.equal(mark('anna: hi'), '<span class="msg-mention" data-nick="anna">anna</span>: hi');
  assert.equal(mark('\x02anna:\x02 hi'), '<b>anna:</b> hi');
  assert.equal(
    mark('https://x.de/@Anna @Anna'),
    '<a class="chat-link" href="https://x.de/@Anna" target="_blank" rel="noopener noreferrer">https://x.de/@Anna</a> <span class="msg-mention" data-nick="Anna">@Anna</span>',
  );
  assert.equal(
    mark("'@ich&@a|b"),
    '&#39;<span class="msg-mention self" data-nick="ich">@ich</span>&amp;<span class="msg-mention" data-nick="a|b">@a|b</span>',
  );
  assert.equal(mark('mail@anna.de und @niemand'), 'mail@anna.de und @niemand');
});
