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

export function showStatus(text) {
  const el = byId('statusText');
  if (!el) return;
  el.textContent = text;
  el.title = text;
  el.dataset.state = state.connected ? 'connected' : state.connecting ? 'connecting' : 'disconnected';
}

export function showNick() {
  const el = byId('displayNick');
  if (el) el.textContent = state.currentNick || 'Nicht verbunden';
}
