// A busy evening in the radio chat, as scripted core events: used to look at the
// page (screenshots) and by the benchmark for realistic rows.
const NICKS = [
  'Anna',
  'bobby_',
  'Cara',
  'DJ_Kalle',
  'eLLi',
  'Fritz',
  'Gundula',
  'Hektor',
  'ina',
  'Jojo',
  'Kurt',
  'Lena',
];

export function demoUsers() {
  return NICKS.map((nick, i) => ({
    nick,
    prefix: i === 3 ? '@' : i === 6 ? '%' : i % 5 === 1 ? '+' : '',
    away: i === 9,
    host: `${nick.toLowerCase()}@gast.example`,
  }));
}

export const DEMO_LINES = [
  ['Anna', 'Guten Abend zusammen :-D'],
  ['bobby_', 'Moin! Was läuft gerade? Klingt super <3'],
  ['DJ_Kalle', '\x02Live im Studio:\x02 \x0304,01 Hitparade \x0f mit euren Wünschen – schickt sie über Duderuv!'],
  ['Cara', 'Ich, hast du den Mitschnitt von gestern? :)'],
  ['eLLi', '@Anna danke für den Tipp, https://example.org/playlist/2026-12 ist genial.'],
  ['Fritz', 'CATJAM CATJAM'],
  ['Gundula', 'Bitte freundlich bleiben im Chat ;)'],
  ['Hektor', '\x0309grün\x03, \x0312blau\x03 und \x1dkursiv\x1d – Formatierung geht auch'],
  ['Anna', 'Ich: schau mal in #musik vorbei'],
  ['ina', 'wer hört noch mit? (y)'],
];

// Events for a connected session with history, joins, leaves and a background tab.
export function demoEvents(now = Date.now(), own = 'Ich') {
  const events = [
    ['irc-status', { connection_id: 1, connected: true, connecting: false, nick: own, host: 'irc.velmochat.de' }],
    ['irc-channel-joined', { connection_id: 1, channel: '#garten' }],
    [
      'irc-topic',
      { connection_id: 1, channel: '#garten', topic: 'Willkommen im Garten! Heute 20 Uhr: Hitparade mit DJ Kalle 🎶' },
    ],
    [
      'irc-names',
      {
        connection_id: 1,
        channel: '#garten',
        users: [...demoUsers(), { nick: own, prefix: '', away: false, host: '' }],
      },
    ],
  ];
  const yesterday = now - 26 * 3600 * 1000;
  events.push([
    'irc-message',
    {
      connection_id: 1,
      channel: '#garten',
      nick: 'Kurt',
      text: 'Gute Nacht allerseits!',
      time: '',
      type: 'normal',
      ts: yesterday,
      msgid: 'y1',
    },
  ]);
  let t = now - 20 * 60 * 1000;
  let id = 0;
  const line = (nick, text, type = 'normal', channel = '#garten') => {
    t += 45_000;
    id += 1;
    events.push(['irc-message', { connection_id: 1, channel, nick, text, time: '', type, ts: t, msgid: `d${id}` }]);
  };
  const system = (text) => {
    t += 20_000;
    events.push([
      'irc-message',
      { connection_id: 1, channel: '#garten', nick: null, text, time: '', type: 'system', ts: t },
    ]);
  };
  system('→ Lena hat #garten betreten.');
  DEMO_LINES.slice(0, 4).forEach(([n, x]) => line(n, x));
  line('Kurt', 'tanzt zur Musik', 'action');
  system('← Jojo hat IRC verlassen (Ping timeout).');
  system('← Moritz hat #garten verlassen.');
  system('← Paul hat IRC verlassen.');
  DEMO_LINES.slice(4).forEach(([n, x]) => line(n, x));
  line(own, 'Hallo zusammen, bin auch da :D');
  line(own, 'Tolle Sendung heute!');
  line('Anna', 'Hey Ich, kommst du nachher in #musik?', 'normal', '#musik');
  line('Cara', 'Playlist ist online', 'normal', '#musik');
  line('NickServ', 'Dieser Nick ist registriert.', 'notice', '*server*');
  return events;
}

// What the history kept of #garten from two days ago, and what a search finds.
export function demoHistory(now = Date.now()) {
  const start = now - 50 * 3600 * 1000;
  const kept = [
    ['Anna', 'Schönen Sonntag euch allen!'],
    ['Jörg', 'Grüße aus dem Schrebergarten, die Tomaten sind reif'],
    ['DJ_Kalle', 'Gleich kommt euer Wunsch: Sommer im Schrebergarten'],
    ['Cara', 'Danke Kalle, das Lied ist super'],
  ];
  const lines = kept.map(([nick, text], i) => ({
    id: i + 1,
    channel: '#garten',
    nick,
    text,
    type: 'normal',
    ts: start + i * 60_000,
    msgid: `h${i + 1}`,
    server_time: true,
  }));
  const hits = [lines[2], lines[1]].map((line) => ({
    ...line,
    parts: line.text.split(/(garten)/iu).map((text) => ({ text, hit: /garten/iu.test(text) })),
  }));
  return { lines, hits };
}
