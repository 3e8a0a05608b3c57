// The header's channel name, topic and connection status, and the own nick.
import { state, isChannelName } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';

const byId = (id) => document.getElementById(id);

export function showChannelHeader() {
  const name = state.currentChannel;
  const tab = state.channels.get(name);
  const title = byId('headerChanName');
  if (title) title.textContent = name === SERVER_TAB ? 'Server' : isChannelName(name) ? name : `Privat: ${name}`;
  showTopic(tab?.topic ?? '');
}

export function showTopic(topic) {
  const el = byId('headerTopic');
  if (!el) return;
  el.textContent = topic;
  el.title = topic;
}

// `phase` names the state when the page knows it before the core says so (a
// connect it just started). The connect button stands beside the status only
// while nothing is connected or on its way.
export function showStatus(
  text,
  phase = state.connected ? 'connected' : state.connecting ? 'connecting' : 'disconnected',
) {
  const el = byId('statusText');
  if (!el) return;
  el.textContent = text;
  el.title = text;
  el.dataset.state = phase;
  const connect = byId('btnConnect');
  if (connect) connect.hidden = phase !== 'disconnected';
}

export function showNick() {
  const el = byId('displayNick');
  if (el) el.textContent = state.currentNick || 'Nicht verbunden';
}
