// The page's start-up sequence and the wiring of its parts.
import { invoke } from './core-bridge.js';
import { currentSettings } from './settings.js';
import { state, addChannelToState } from './state/state.js';
import { DEFAULT_CHANNEL } from './state/constants.js';
import { mainChannel } from './state/channel-model.js';
import { installGuards } from './guards.js';
import { addMessage, setStoreHooks } from './chat/message-store.js';
import {
  attachChatView,
  queueRow,
  updateActivityRow,
  renderCurrentChannelMessages,
  refreshRowDecor,
} from './chat/chat-view.js';
import { installLinkClicks } from './chat/link-clicks.js';
import { sweepJoins } from './chat/recent-joins.js';
import { loadEmotes, installPictureFallback, setEmoteHooks } from './format/emote-loader.js';
import { attachTabBar, updateChannelListUI, scheduleChannelListUI } from './tabs/tab-bar.js';
import { switchChannel } from './tabs/switch-channel.js';
import { closeChannel } from './tabs/close-channel.js';
import { joinChannelByPrompt } from './tabs/add-channel.js';
import { takePendingJoin } from './tabs/remember-channel.js';
import { attachUserList, renderUserList, refreshJoinLabels } from './users/user-list-view.js';
import {
  attachUserMenu,
  openUserContextMenu,
  closeUserContextMenu,
  openQuery,
  setUserMenuHooks,
} from './menus/user-menu.js';
import { attachChatContextMenu, attachNickClicks } from './menus/chat-context-menu.js';
import { addressNick } from './users/nick-actions.js';
import { attachMessageActions } from './chat/message-actions.js';
import { attachChatSearch, runChatSearch } from './chat/chat-search.js';
import { attachChatZoom } from './chat/chat-zoom.js';
import { attachHoverPreview } from './chat/hover-preview.js';
import { attachNickMenu } from './nick/nick-menu.js';
import { attachNickDialog } from './nick/nick-dialog.js';
import { attachProfileCard, openProfileCard } from './profile/profile-card.js';
import { setNickColorHooks } from './profile/nick-colors.js';
import { attachInputLine } from './input/input-line.js';
import { showInputPlaceholder } from './input/input-field.js';
import { initStreamPlayer } from './stream/stream-init.js';
import { attachStreamFullscreen } from './stream/stream-fullscreen.js';
import { handleNickAlarm } from './alarm/nick-alarm.js';
import { notifyForMessage, notifyEvent } from './alarm/notify.js';
import { installAudioPriming } from './alarm/audio.js';
import { showChannelHeader, showTopic, showStatus, showNick } from './header-view.js';
import { createEventHandlers } from './bridge/event-handlers.js';
import { setupEventBridge } from './bridge/event-bridge.js';
import { loadSettings } from './settings/load.js';
import { applySettings, setupSettingsDialog, showNickColorCount } from './settings/settings-dialog.js';
import { connectDirect, connectionStatusChanged, connectAtStart, initDiagnostics } from './connection/connect-flow.js';
import { attachPanels } from './panels.js';
import { attachQuickMedia } from './layout/quick-media.js';
import { setupSidebarResizer, setupStreamResizer } from './layout/resizers.js';
import { loadSystemFonts } from './layout/system-fonts.js';

export const JOIN_SWEEP_MS = 15000;

const byId = (id) => document.getElementById(id);

function afterTwoFrames(fn) {
  requestAnimationFrame(() => requestAnimationFrame(fn));
}

// The page starts with a "#garten" placeholder; a different main channel takes
// it over while it is still empty.
export function adoptMainChannelPlaceholder() {
  const main = mainChannel();
  const placeholder = state.channels.get(DEFAULT_CHANNEL);
  if (main === DEFAULT_CHANNEL || !placeholder || placeholder.messages.length || state.channels.has(main)) return;
  const renamed = new Map();
  for (const [name, tab] of state.channels) renamed.set(name === DEFAULT_CHANNEL ? main : name, tab);
  state.channels = renamed;
  if (state.currentChannel === DEFAULT_CHANNEL) state.currentChannel = main;
}

function openTab(name) {
  const tab = addChannelToState(name);
  scheduleChannelListUI();
  return tab;
}

// Several user lists in one frame cause one redraw.
let userListFrame = 0;
let redecorateRows = false;
function userListChanged(redecorate) {
  redecorateRows ||= redecorate;
  if (userListFrame) return;
  userListFrame = requestAnimationFrame(() => {
    userListFrame = 0;
    renderUserList();
    if (redecorateRows) refreshRowDecor();
    redecorateRows = false;
  });
}

function systemLine(text) {
  addMessage(state.currentChannel, { type: 'system', text });
}

function wireControls() {
  const view = byId('chatContainer');
  attachChatView({ container: view, button: byId('btnNewMessages'), searchRerun: runChatSearch });
  installLinkClicks(view, systemLine);
  attachUserList(byId('userList'), byId('userCount'), {
    openMenu: openUserContextMenu,
    closeMenu: closeUserContextMenu,
    openQuery,
  });
  attachUserMenu(byId('userContextMenu'));
  attachChatContextMenu(view, openUserContextMenu);
  attachNickClicks(view, addressNick);
  attachMessageActions(view, byId('msgActions'));
  attachChatSearch(view);
  attachChatZoom(view);
  attachHoverPreview(view);
  attachNickMenu();
  attachNickDialog();
  attachProfileCard();
  setNickColorHooks({ countChanged: showNickColorCount });
  setUserMenuHooks({ openProfileCard });
  attachInputLine({
    input: byId('chatInput'),
    sendButton: byId('btnSend'),
    completionList: byId('nickComplete'),
    replyCancel: byId('btnReplyCancel'),
  });
  byId('btnAddChan')?.addEventListener('click', () => joinChannelByPrompt());
  installPictureFallback(document);
  setStoreHooks({
    openTab,
    render: (tab, msg, force) => queueRow(tab, msg, force),
    activityUpdated: updateActivityRow,
    countersChanged: scheduleChannelListUI,
    nickAlarm: (tab, msg, nick) => handleNickAlarm(tab, nick, msg),
    notify: notifyForMessage,
  });
  setEmoteHooks({ announce: systemLine, notify: notifyEvent });
  attachPanels({ systemLine });
  installAudioPriming(window);
  setInterval(function sweepRecentJoins() {
    sweepJoins(state.channels, Date.now());
    refreshJoinLabels();
  }, JOIN_SWEEP_MS);
  window.addEventListener('beforeunload', function disconnectOnUnload() {
    invoke('disconnect_irc').catch(() => {});
  });
}

function restoreNick() {
  const settings = currentSettings();
  state.currentNick = settings.directNick || settings.normalNick || '';
  const field = byId('directNick');
  if (field && settings.directNick) field.value = settings.directNick;
  showNick();
}

export async function start() {
  installGuards(document, document.documentElement.getAttribute('data-platform') ?? '');
  let ready = true;
  try {
    await loadSettings();
    adoptMainChannelPlaceholder();
    attachTabBar(byId('channelList'), { select: switchChannel, close: closeChannel });
    try {
      updateChannelListUI();
    } catch (error) {
      console.warn('Tableiste:', error);
    }
    setupSettingsDialog({ connect: connectDirect });
    applySettings(currentSettings());
    attachQuickMedia();
    setupSidebarResizer();
    setupStreamResizer();
    loadSystemFonts(currentSettings().fontFamily);
  } catch (error) {
    console.error('Start:', error);
    ready = false;
  }
  afterTwoFrames(() => {
    invoke('app_ready').catch(() => {});
  });
  if (!ready) return;
  loadEmotes();
  wireControls();
  setupEventBridge(
    createEventHandlers({
      openTab,
      switchTo: switchChannel,
      tabsChanged: updateChannelListUI,
      userListChanged,
      pendingJoin: takePendingJoin,
      showTopic,
      showStatus(text) {
        showStatus(text);
        showInputPlaceholder();
      },
      showNick,
      connectionStatus: connectionStatusChanged,
    }),
  );
  await initDiagnostics();
  initStreamPlayer();
  attachStreamFullscreen();
  restoreNick();
  showChannelHeader();
  renderCurrentChannelMessages();
  renderUserList();
  connectAtStart();
}
