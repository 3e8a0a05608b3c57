// The page's central state: connection flags, the own nick, the open tabs and the
// emote catalogue. One instance lives as long as the page.
import { RADIO_IRC, SERVER_TAB, DEFAULT_CHANNEL, communityEmoteFolder } from './constants.js';

export function createTab(topic) {
  return {
    topic,
    messages: [],
    users: [],
    userMap: new Map(),
    unread: 0,
    mentions: 0,
    alerts: 0,
    firstUnread: null,
    messageKeys: null,
    joins: null,
    decorSig: '',
  };
}

function initialChannels() {
  const channels = new Map();
  channels.set(DEFAULT_CHANNEL, createTab(`Verbinde mit ${RADIO_IRC.host}:${RADIO_IRC.port}...`));
  channels.set(SERVER_TAB, createTab('IRC Server Systemmeldungen & Konsole'));
  return channels;
}

export const state = {};

// Puts the state into its start-up form (at load, and between unit tests).
export function resetState() {
  const baseUrl = communityEmoteFolder();
  Object.assign(state, {
    connected: false,
    connecting: false,
    currentChannel: DEFAULT_CHANNEL,
    currentNick: '',
    isAway: false,
    channels: initialChannels(),
    emotes: { baseUrl, remoteBaseUrl: baseUrl, map: {}, sortedKeys: [] },
    // Channels whose user list has arrived since their join; the nick alarm
    // only reports joins into these.
    alarmReadyChannels: new Set(),
  });
  return state;
}

resetState();

export function isChannelName(name) {
  return typeof name === 'string' && name.startsWith('#');
}

export function isPrivateTab(name) {
  return !isChannelName(name) && name !== SERVER_TAB;
}

// Opens the record of a tab when it is not open yet; returns the record.
export function addChannelToState(name) {
  let tab = state.channels.get(name);
  if (!tab) {
    tab = createTab(`Kanal ${name}`);
    state.channels.set(name, tab);
  }
  return tab;
}

// Nicks compare without regard to case; different lengths can never match, which
// spares the case folding on almost every line.
export function sameNick(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string' || a.length !== b.length) return false;
  return a === b || a.toLowerCase() === b.toLowerCase();
}

export function isOwnNick(nick) {
  return Boolean(state.currentNick) && sameNick(nick, state.currentNick);
}
