// The HTML of representative chat texts, pinned: demo and preview lines, style
// runs, links, emote codes, emoji, mentions and hostile texts, each in four
// settings. Every expected string was produced by the formatter before it became
// one pass over typed parts, so this table shows that the rows look the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { formatIrcText } from '../src/ground/text/irc-format.js';
import { knownNames } from '../src/ground/text/mentions.js';
import { applyCatalogue, currentEmoteSet } from '../src/model/emotes.js';
import { compileEmoteSet } from '../src/ground/text/emote-set.js';
import { getNickColor } from '../src/model/nick-color.js';
import { state, resetState } from '../src/model/state.js';
import { freshDefaults, setCurrentSettings } from '../src/model/settings.js';
import { messageRowHtml } from '../src/features/chat/message-element.js';
import { rowContext } from '../src/features/chat/row-context.js';

const builtIn = JSON.parse(await readFile(new URL('../emotes.json', import.meta.url), 'utf8'));
const BASE = 'emote://localhost/';
resetState();
setCurrentSettings({ ...freshDefaults(), timestampFormat: 'none' });
applyCatalogue({ ...builtIn, base_url: BASE });
state.currentChannel = '#garten';
state.channels.get('#garten').users = ['Anna', 'bobby_', 'a|b', '[x]'].map((nick) => ({ nick }));
state.channels.get('#garten').userMap = new Map([['anna', { nick: 'Anna', prefix: '@' }]]);

const img = (file, alt, title = alt) =>
  `<img class="chat-emote" src="${BASE}${file}" alt="${alt}" title="${title}" draggable="false">`;
const link = (address) =>
  `<a class="chat-link" href="${address}" target="_blank" rel="noopener noreferrer">${address}</a>`;
const mark = (text, self = false) => {
  const name = text.replace(/^@/, '');
  return `<span class="msg-mention${self ? ' self' : ''}" data-nick="${name}" style="color:${getNickColor(name)}">${text}</span>`;
};

// A row's body (mentions marked), an action's body (none), colours off, emotes off.
const emotes = currentEmoteSet();
const names = knownNames(state.channels.get('#garten').users, 'Ich');
const mentions = { emotes, names, ownNick: 'Ich', nickColor: getNickColor };
const variants = {
  row: (text) => formatIrcText(text, { ircColors: true, emotesEnabled: true }, mentions),
  action: (text) => formatIrcText(text, { ircColors: true, emotesEnabled: true }, { emotes }),
  noColors: (text) => formatIrcText(text, { ircColors: false, emotesEnabled: true }, mentions),
  noEmotes: (text) => formatIrcText(text, { ircColors: true, emotesEnabled: false }, mentions),
};

// `row` is the want of every variant that names no other.
const cases = [
  {
    input: 'Guten Abend zusammen :-D',
    row: `Guten Abend zusammen ${img('1f603.png', ':-D')}`,
    noEmotes: `Guten Abend zusammen :-D`,
  },
  {
    input: 'Moin! Was läuft gerade? Klingt super <3',
    row: `Moin! Was läuft gerade? Klingt super ${img('2764.png', '&lt;3')}`,
    noEmotes: `Moin! Was läuft gerade? Klingt super &lt;3`,
  },
  {
    input: '\x02Live im Studio:\x02 \x0304,01 Hitparade \x0f mit euren Wünschen – schickt sie über Duderuv!',
    row: `<b>Live im Studio:</b> <span style="color:#fac3c3;background-color:#555a64"> Hitparade </span> mit euren Wünschen – schickt sie über Duderuv!`,
    noColors: `Live im Studio:  Hitparade  mit euren Wünschen – schickt sie über Duderuv!`,
  },
  {
    input: 'Ich, hast du den Mitschnitt von gestern? :)',
    row: `${mark('Ich', true)}, hast du den Mitschnitt von gestern? ${img('1f642.png', ':)')}`,
    action: `Ich, hast du den Mitschnitt von gestern? ${img('1f642.png', ':)')}`,
    noEmotes: `${mark('Ich', true)}, hast du den Mitschnitt von gestern? :)`,
  },
  {
    input: '@Anna danke für den Tipp, https://example.org/playlist/2026-12 ist genial.',
    row: `${mark('@Anna')} danke für den Tipp, ${link('https://example.org/playlist/2026-12')} ist genial.`,
    action: `@Anna danke für den Tipp, ${link('https://example.org/playlist/2026-12')} ist genial.`,
  },
  {
    input: 'CATJAM CATJAM',
    row: `${img('catjam.gif', 'CATJAM')} ${img('catjam.gif', 'CATJAM')}`,
    noEmotes: `CATJAM CATJAM`,
  },
  {
    input: 'Bitte freundlich bleiben im Chat ;)',
    row: `Bitte freundlich bleiben im Chat ${img('1f609.png', ';)')}`,
    noEmotes: `Bitte freundlich bleiben im Chat ;)`,
  },
  {
    input: '\x0309grün\x03, \x0312blau\x03 und \x1dkursiv\x1d – Formatierung geht auch',
    row: `<span style="color:var(--irc-9,#4ade80)">grün</span>, <span style="color:var(--irc-12,#60a5fa)">blau</span> und <i>kursiv</i> – Formatierung geht auch`,
    noColors: `grün, blau und kursiv – Formatierung geht auch`,
  },
  {
    input: 'Ich: schau mal in #musik vorbei',
    row: `${mark('Ich', true)}: schau mal in #musik vorbei`,
    action: `Ich: schau mal in #musik vorbei`,
  },
  {
    input: 'wer hört noch mit? (y)',
    row: `wer hört noch mit? ${img('1f44d.png', '(y)')}`,
    noEmotes: `wer hört noch mit? (y)`,
  },
  {
    input: 'Hallo zusammen! Viel Spaß mit der Musik CATJAM',
    row: `Hallo zusammen! Viel Spaß mit der Musik ${img('catjam.gif', 'CATJAM')}`,
    noEmotes: `Hallo zusammen! Viel Spaß mit der Musik CATJAM`,
  },
  {
    input: '\x0308Jetzt läuft:\x03 \x0311Velmo Allstars\x03 - \x0313Sommer im Garten\x03',
    row: `<span style="color:var(--irc-8,#facc15)">Jetzt läuft:</span> <span style="color:var(--irc-11,#38bdf8)">Velmo Allstars</span> - <span style="color:var(--irc-13,#f472b6)">Sommer im Garten</span>`,
    noColors: `Jetzt läuft: Velmo Allstars - Sommer im Garten`,
  },
  {
    input: 'Ich: \x02Danke\x02 für deinen \x1dMusikwunsch\x1d!',
    row: `${mark('Ich', true)}: <b>Danke</b> für deinen <i>Musikwunsch</i>!`,
    action: `Ich: <b>Danke</b> für deinen <i>Musikwunsch</i>!`,
    noColors: `${mark('Ich', true)}: Danke für deinen Musikwunsch!`,
  },
  { input: 'Gerne doch :-)', row: `Gerne doch ${img('1f642.png', ':-)')}`, noEmotes: `Gerne doch :-)` },
  { input: '', row: `` },
  { input: 'ganz schlicht', row: `ganz schlicht` },
  {
    input: '\x034,2Wort\x0f danach',
    row: `<span style="color:#391010;background-color:#3b82f6">Wort</span> danach`,
    noColors: `Wort danach`,
  },
  { input: '\x02A\x1dB\x02C\x0f', row: `<b>A</b><b><i>B</i></b><i>C</i>`, noColors: `ABC` },
  { input: 'a\x16b \x02x\x16y\x02', row: `ab <b>x</b><b>y</b>`, noColors: `ab xy` },
  { input: 'x\x02\x03\x1d', row: `x` },
  {
    input: 'siehe (https://example.org/seite). und http://a dann http://ab',
    row: `siehe (${link('https://example.org/seite')}). und http://a dann ${link('http://ab')}`,
  },
  { input: 'https://x.de/"onmouseover="alert(1)', row: `${link('https://x.de/&quot;onmouseover=&quot;alert(1')})` },
  {
    input: 'https://example.org/x&gt; und https://example.org/a?b=1&c=2!',
    row: `${link('https://example.org/x&amp;gt')}; und ${link('https://example.org/a?b=1&amp;c=2')}!`,
  },
  {
    input: 'https://example.org/\x02fett',
    row: `${link('https://example.org/')}<b>fett</b>`,
    noColors: `${link('https://example.org/fett')}`,
  },
  { input: 'https://exa\x16mple.org/ganz', row: `${link('https://example.org/ganz')}` },
  {
    input: '\x0304https://example.org/rot\x03 https://example.org/:D',
    row: `<span style="color:var(--irc-4,#ef4444)">${link('https://example.org/rot')}</span> ${link('https://example.org/:D')}`,
    noColors: `${link('https://example.org/rot')} ${link('https://example.org/:D')}`,
  },
  {
    input: 'xhttps://a.de/b :D',
    row: `x${link('https://a.de/b')} ${img('1f603.png', ':D')}`,
    noEmotes: `x${link('https://a.de/b')} :D`,
  },
  {
    input: '(https://a.de/x:) :D',
    row: `(${link('https://a.de/x')}:) ${img('1f603.png', ':D')}`,
    noEmotes: `(${link('https://a.de/x')}:) :D`,
  },
  {
    input: 'https://x.de/😃 und HTTPS://x.de/gross',
    row: `<a class="chat-link" href="https://x.de/😃" target="_blank" rel="noopener noreferrer">https://x.de/${img('1f603.png', '😃', ':D')}</a> und HTTPS://x.de/gross`,
    noEmotes: `${link('https://x.de/😃')} und HTTPS://x.de/gross`,
  },
  {
    input: ':-D hallo a:-D :-Dx :D',
    row: `${img('1f603.png', ':-D')} hallo a:-D :-Dx ${img('1f603.png', ':D')}`,
    noEmotes: `:-D hallo a:-D :-Dx :D`,
  },
  {
    input: 'ich <3 dich und ❤️ und 😃😃',
    row: `ich ${img('2764.png', '&lt;3')} dich und ${img('2764.png', '❤', '&lt;3')} und ${img('1f603.png', '😃', ':D')}${img('1f603.png', '😃', ':D')}`,
    noEmotes: `ich &lt;3 dich und ❤️ und 😃😃`,
  },
  {
    input: '\x034 :D x\x03 \x034:D\x03 :D',
    row: `<span style="color:var(--irc-4,#ef4444)"> ${img('1f603.png', ':D')} x</span> <span style="color:var(--irc-4,#ef4444)">:D</span> ${img('1f603.png', ':D')}`,
    noColors: ` ${img('1f603.png', ':D')} x ${img('1f603.png', ':D')} ${img('1f603.png', ':D')}`,
    noEmotes: `<span style="color:var(--irc-4,#ef4444)"> :D x</span> <span style="color:var(--irc-4,#ef4444)">:D</span> :D`,
  },
  { input: ':) :)', row: `${img('1f642.png', ':)')} ${img('1f642.png', ':)')}`, noEmotes: `:) :)` },
  {
    input: '>:-) &lt;3 <3<3',
    row: `${img('1f606.png', '&gt;:-)')} &amp;lt;3 &lt;3&lt;3`,
    noEmotes: `&gt;:-) &amp;lt;3 &lt;3&lt;3`,
  },
  { input: 'so 😃️ gut', row: `so ${img('1f603.png', '😃', ':D')} gut`, noEmotes: `so 😃️ gut` },
  { input: 'anna: hi', row: `${mark('anna')}: hi`, action: `anna: hi` },
  {
    input: 'Anna, @Anna und @anna @niemand mail@anna.de x.@anna',
    row: `${mark('Anna')}, ${mark('@Anna')} und ${mark('@anna')} @niemand mail@anna.de x.@anna`,
    action: `Anna, @Anna und @anna @niemand mail@anna.de x.@anna`,
  },
  { input: '\x02anna:\x02 hi', row: `<b>anna:</b> hi`, noColors: `${mark('anna')}: hi` },
  { input: 'anna:\x02x\x02', row: `${mark('anna')}:<b>x</b>`, action: `anna:<b>x</b>`, noColors: `anna:x` },
  {
    input: '@an\x02na\x02 und @a|b und @[x] @ich',
    row: `@an<b>na</b> und ${mark('@a|b')} und ${mark('@[x]')} ${mark('@ich', true)}`,
    action: `@an<b>na</b> und @a|b und @[x] @ich`,
    noColors: `${mark('@anna')} und ${mark('@a|b')} und ${mark('@[x]')} ${mark('@ich', true)}`,
  },
  {
    input: '\'@ich&@a|b "@Anna" <@bobby_>',
    row: `&#39;${mark('@ich', true)}&amp;${mark('@a|b')} &quot;${mark('@Anna')}&quot; &lt;${mark('@bobby_')}&gt;`,
    action: `&#39;@ich&amp;@a|b &quot;@Anna&quot; &lt;@bobby_&gt;`,
  },
  {
    input: ':D anna: nicht am Anfang',
    row: `${img('1f603.png', ':D')} anna: nicht am Anfang`,
    noEmotes: `:D anna: nicht am Anfang`,
  },
  {
    input: 'https://x.de/@Anna @Anna',
    row: `${link('https://x.de/@Anna')} ${mark('@Anna')}`,
    action: `${link('https://x.de/@Anna')} @Anna`,
  },
  {
    input: '@Anna😃 😃@Anna :D@Anna',
    row: `${mark('@Anna')}${img('1f603.png', '😃', ':D')} ${img('1f603.png', '😃', ':D')}${mark('@Anna')} :D@Anna`,
    action: `@Anna${img('1f603.png', '😃', ':D')} ${img('1f603.png', '😃', ':D')}@Anna :D@Anna`,
    noEmotes: `${mark('@Anna')}😃 😃${mark('@Anna')} :D@Anna`,
  },
  { input: 'ICH: groß @ICH', row: `${mark('ICH', true)}: groß ${mark('@ICH', true)}`, action: `ICH: groß @ICH` },
  { input: '<img src=x onerror=alert(1)>', row: `&lt;img src=x onerror=alert(1)&gt;` },
  {
    input: '<script>alert(1)</script> </span><b>fett</b>',
    row: `&lt;script&gt;alert(1)&lt;/script&gt; &lt;/span&gt;&lt;b&gt;fett&lt;/b&gt;`,
  },
  {
    input: "\"><svg onload=alert(1)> ' onmouseover='alert(1)",
    row: `&quot;&gt;&lt;svg onload=alert(1)&gt; &#39; onmouseover=&#39;alert(1)`,
  },
  {
    input: 'https://x.de/<img src=x onerror=alert(1)>',
    row: `${link('https://x.de/&lt;img')} src=x onerror=alert(1)&gt;`,
  },
  {
    input: '\x034,2<b>\x02<i>\x0f</i>',
    row: `<span style="color:#391010;background-color:#3b82f6">&lt;b&gt;</span><span style="color:#391010;background-color:#3b82f6"><b>&lt;i&gt;</b></span>&lt;/i&gt;`,
    noColors: `&lt;b&gt;&lt;i&gt;&lt;/i&gt;`,
  },
  { input: ':D<img src=x> <3<script>', row: `:D&lt;img src=x&gt; &lt;3&lt;script&gt;` },
  {
    input: '\u202eevil\u2028next @Anna\u2028',
    row: `\u202eevil\u2028next ${mark('@Anna')}\u2028`,
    action: `\u202eevil\u2028next @Anna\u2028`,
  },
];

for (const c of cases) {
  test(`pinned HTML: ${JSON.stringify(c.input)}`, () => {
    for (const [variant, render] of Object.entries(variants)) {
      assert.equal(render(c.input), c[variant] ?? c.row, variant);
    }
  });
}

// A catalogue whose codes hold blanks: they span words, the longest code wins.
const spacedEmotes = compileEmoteSet(
  { 'o o': 'eyes.gif', 'o o o': 'three.gif', o: 'one.gif', ':D': '1f603.png', 'a b': 'ab.gif', b: 'b.gif' },
  'e/',
);
const pic = (file, code) => `<img class="chat-emote" src="e/${file}" alt="${code}" title="${code}" draggable="false">`;
const spaced = [
  { input: 'o o', want: pic('eyes.gif', 'o o') },
  { input: 'o o o o', want: `${pic('three.gif', 'o o o')} ${pic('one.gif', 'o')}` },
  { input: 'x o o', want: `x ${pic('eyes.gif', 'o o')}` },
  { input: 'xo o', want: `xo ${pic('one.gif', 'o')}` },
  { input: 'o ox', want: `${pic('one.gif', 'o')} ox` },
  { input: 'o  o', want: `${pic('one.gif', 'o')}  ${pic('one.gif', 'o')}` },
  { input: ':D o o :D', want: `${pic('1f603.png', ':D')} ${pic('eyes.gif', 'o o')} ${pic('1f603.png', ':D')}` },
  { input: '\x02o o\x02 o o', want: `<b>o o</b> ${pic('eyes.gif', 'o o')}` },
  { input: 'a b b a b', want: `${pic('ab.gif', 'a b')} ${pic('b.gif', 'b')} ${pic('ab.gif', 'a b')}` },
  { input: 'https://x.de/o o o', want: `${link('https://x.de/o')} ${pic('eyes.gif', 'o o')}` },
  { input: 'o o\x034 o', want: `${pic('one.gif', 'o')} o<span style="color:var(--irc-4,#ef4444)"> o</span>` },
];

test('pinned HTML: emote codes that hold blanks', () => {
  for (const c of spaced) {
    assert.equal(formatIrcText(c.input, {}, { emotes: spacedEmotes }), c.want, JSON.stringify(c.input));
  }
});

const rows = [
  {
    msg: { nick: 'Anna', type: 'normal', text: 'Ich: schau mal :-D https://example.org/x' },
    want: `<div class="chat-msg highlight-msg" role="paragraph" data-nick="Anna" data-initials="AN" style="--nick-color:hsl(19 90% 62%)"><span class="msg-nick" data-nick="Anna" title="Anna"><span class="msg-role" title="Operator" style="color:#e8445c">@</span>Anna</span><span class="msg-text"><span class="msg-mention self" data-nick="Ich" style="color:hsl(71 90% 67%)">Ich</span>: schau mal <img class="chat-emote" src="emote://localhost/1f603.png" alt=":-D" title=":-D" draggable="false"> <a class="chat-link" href="https://example.org/x" target="_blank" rel="noopener noreferrer">https://example.org/x</a></span></div>`,
  },
  {
    msg: { nick: 'Ich', type: 'normal', text: '@Anna \x02danke\x02 <3' },
    want: `<div class="chat-msg own-msg" role="paragraph" data-nick="Ich" data-initials="IC" style="--nick-color:hsl(71 90% 67%)"><span class="msg-nick" data-nick="Ich" title="Ich">Ich</span><span class="msg-text"><span class="msg-mention" data-nick="Anna" style="color:hsl(19 90% 62%)">@Anna</span> <b>danke</b> <img class="chat-emote" src="emote://localhost/2764.png" alt="&lt;3" title="&lt;3" draggable="false"></span></div>`,
  },
  {
    msg: { nick: 'bobby_', type: 'action', text: 'winkt @Anna zu :)' },
    want: `<div class="chat-msg action-msg" role="paragraph" data-nick="bobby_"><span class="msg-text"><span class="msg-action-star">*</span> <span class="msg-nick-inline msg-nick" data-nick="bobby_" style="color:hsl(41 90% 69%);margin-right:4px">bobby_</span><span class="msg-body">winkt @Anna zu <img class="chat-emote" src="emote://localhost/1f642.png" alt=":)" title=":)" draggable="false"></span></span></div>`,
  },
];

test('pinned HTML of whole rows: a mention of the own nick, an own line, an action', () => {
  for (const { msg, want } of rows) assert.equal(messageRowHtml(msg, rowContext('Ich')), want, msg.text);
});

test('a row takes role marks, mentions and emotes from the context it is given, not from the tab on screen', () => {
  const onScreen = rowContext('Ich');
  const msg = { nick: 'Anna', type: 'normal', text: 'hallo @Ben :)' };
  const other = {
    ...onScreen,
    userMap: new Map([['anna', { nick: 'Anna', prefix: '+' }]]),
    format: { ...onScreen.format, emotes: null, names: new Set(['ben']) },
  };
  const [shown, given] = [onScreen, other].map((context) => messageRowHtml(msg, context));
  assert.match(shown, /class="msg-role" title="[^"]+" style="color:[^"]+">@</);
  assert.match(given, /class="msg-role" title="[^"]+" style="color:[^"]+">\+</);
  assert.match(given, /<span class="msg-mention" data-nick="Ben"/);
  assert.doesNotMatch(shown, /msg-mention/);
  assert.match(shown, /<img class="chat-emote"/);
  assert.doesNotMatch(given, /<img/);
});
