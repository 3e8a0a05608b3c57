// What the page does with each event of the core. Screen updates go through the
// `ui` object that the start-up hands in, so the state changes stay testable.
import { currentSettings } from './settings.js';
import { state, sameNick, openTab, dropStartupTopic } from './state.js';
import { mainChannel } from './channel-model.js';
import { replaceUserList } from './user-lists.js';
import { addMessage } from './message-store.js';

export function statusText({ connected, connecting, host }) {
  if (connected) return `Verbunden (${host ?? ''})`;
  return connecting ? 'Verbinde...' : 'Getrennt';
}

export function createEventHandlers(ui) {
  return {
    'irc-status': function onStatus(p) {
      state.connected = Boolean(p.connected);
      if (!state.connected) state.alarmReadyChannels.clear();
      state.connecting = Boolean(p.connecting);
      if (typeof p.nick === 'string' && p.nick) {
        state.currentNick = p.nick;
        currentSettings().normalNick = p.nick;
      }
      ui.showStatus(statusText(p));
      if (state.connected && dropStartupTopic()) ui.showTopic('');
      ui.showNick();
      if (!state.connected && !state.connecting) state.isAway = false;
      ui.connectionStatus(p);
    },

    'irc-message': function onMessage(p) {
      const channel = typeof p.channel === 'string' && p.channel ? p.channel : state.currentChannel;
      const serverTime = typeof p.ts === 'number' && Number.isFinite(p.ts);
      const msg = {
        nick: typeof p.nick === 'string' && p.nick ? p.nick : undefined,
        text: typeof p.text === 'string' ? p.text : String(p.text ?? ''),
        time: typeof p.time === 'string' ? p.time : undefined,
        ts: serverTime ? p.ts : undefined,
        msgid: typeof p.msgid === 'string' && p.msgid ? p.msgid : undefined,
        serverTime,
        type: typeof p.type === 'string' && p.type ? p.type : 'normal',
      };
      // Played back by the server or the bouncer: shown, not announced.
      if (p.playback === true) msg.playback = true;
      addMessage(channel, msg);
    },

    'irc-names': function onNames(p) {
      if (typeof p.channel !== 'string' || !p.channel) return;
      state.alarmReadyChannels.add(p.channel.toLowerCase());
      const { redraw, redecorate } = replaceUserList(p.channel, p.users, openTab);
      if (p.channel === state.currentChannel && (redraw || redecorate)) ui.userListChanged(redecorate);
    },

    'irc-topic': function onTopic(p) {
      const tab = state.channels.get(p.channel);
      if (!tab) return;
      tab.topic = typeof p.topic === 'string' ? p.topic : '';
      if (p.channel === state.currentChannel) ui.showTopic(tab.topic);
    },

    'irc-channel-joined': function onJoined(p) {
      if (typeof p.channel !== 'string' || !p.channel) return;
      state.alarmReadyChannels.delete(p.channel.toLowerCase());
      const tab = state.channels.get(p.channel) ?? openTab(p.channel);
      tab.joins = null;
      // Only the channel remembered from the last session is shown on its JOIN.
      if (ui.pendingJoin?.(p.channel)) ui.switchTo(p.channel, true);
    },

    'irc-channel-parted': function onParted(p) {
      if (typeof p.channel !== 'string' || !p.channel) return;
      state.alarmReadyChannels.delete(p.channel.toLowerCase());
      if (!state.channels.has(p.channel) || sameNick(p.channel, mainChannel())) return;
      state.channels.delete(p.channel);
      if (state.currentChannel === p.channel) ui.switchTo(mainChannel());
      else ui.tabsChanged();
    },

    'irc-ctcp-version': function onCtcpVersion(p) {
      const version = typeof p.version === 'string' && p.version ? p.version : '(keine Angabe)';
      addMessage(state.currentChannel, { type: 'system', text: `ℹ [VERSION] ${p.nick ?? ''}: ${version}` });
    },
  };
}
