// The page's central state: connection flags, the own nick, the open tabs and the
// emote catalogue. One instance lives as long as the page.
import { RADIO_IRC, SERVER_TAB, DEFAULT_CHANNEL, communityEmoteFolder } from './constants.js';
import { notify } from './changes.js';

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

// Until the connection stands, the main channel's header says where it goes.
// The server's "no topic" reply is no event, so this text must not outlive the
// connecting: a channel without a topic then shows none.
export const STARTUP_TOPIC = `Verbinde mit ${RADIO_IRC.host}:${RADIO_IRC.port}...`;

function initialChannels() {
  const channels = new Map();
  channels.set(DEFAULT_CHANNEL, createTab(STARTUP_TOPIC));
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

// Once connected, no tab keeps the start-up text as its topic. Returns whether
// the tab on screen lost it.
export function dropStartupTopic() {
  let onScreen = false;
  for (const [name, tab] of state.channels) {
    if (tab.topic !== STARTUP_TOPIC) continue;
    tab.topic = '';
    if (name === state.currentChannel) onScreen = true;
  }
  return onScreen;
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

// Opens a tab for a line or a user list that arrived; the tab bar hears of it.
export function openTab(name) {
  const known = state.channels.has(name);
  const tab = addChannelToState(name);
  if (!known) notify('tab-opened', name);
  return tab;
}

// Makes the tab the one on screen and reads its counters; subscribers hear the
// name and the first line that arrived while the tab was in the background (null
// when none did), in that order.
export function selectTab(name) {
  const tab = addChannelToState(name);
  state.currentChannel = name;
  const firstUnread = tab.firstUnread;
  tab.firstUnread = null;
  tab.unread = 0;
  tab.mentions = 0;
  tab.alerts = 0;
  notify('tab-selected', name, firstUnread);
}

export function removeTab(name) {
  state.channels.delete(name);
}

// Replaces the whole tab map, keeping its order (a renamed main channel).
export function replaceTabs(channels, currentChannel = state.currentChannel) {
  state.channels = channels;
  state.currentChannel = currentChannel;
}

// Empties a tab's lines (the "/clear" command).
export function clearTabMessages(name) {
  const tab = state.channels.get(name);
  if (!tab) return;
  tab.messages = [];
  tab.messageKeys = null;
  notify('tab-cleared', name);
}

// A private tab lists its partner until the server tells otherwise.
export function listQueryPartner(name) {
  const tab = state.channels.get(name);
  if (!tab || !isPrivateTab(name) || tab.users.length > 0) return;
  tab.users = [{ nick: name, prefix: '', away: false, host: '' }];
  tab.userMap = new Map([[name.toLowerCase(), tab.users[0]]]);
}

export function setOwnNick(nick) {
  state.currentNick = nick;
}

export function setAway(away) {
  state.isAway = away;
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
