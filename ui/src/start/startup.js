// The page's start-up sequence and the wiring of its parts.
import { disconnectIrc, appReady } from '../ground/commands.js';
import { currentSettings } from '../model/settings.js';
import { state, openTab, replaceTabs, setOwnNick } from '../model/state.js';
import { subscribe } from '../model/changes.js';
import { DEFAULT_CHANNEL } from '../model/constants.js';
import { mainChannel } from '../model/channel-model.js';
import { installGuards } from './guards.js';
import { addMessage } from '../model/message-store.js';
import {
  attachChatView,
  queueRow,
  updateActivityRow,
  renderCurrentChannelMessages,
  refreshRowDecor,
  setPendingUnreadMarker,
} from '../features/chat/chat-view.js';
import { installLinkClicks } from '../features/chat/link-clicks.js';
import { sweepJoins } from '../model/recent-joins.js';
import { loadEmotes, installPictureFallback, announceCatalogue } from '../features/emotes/emote-loader.js';
import { attachTabBar, updateChannelListUI, scheduleChannelListUI } from '../features/tabs/tab-bar.js';
import { switchChannel } from '../features/tabs/switch-channel.js';
import { closeChannel } from '../features/tabs/close-channel.js';
import { joinChannelByPrompt } from '../features/tabs/add-channel.js';
import { takePendingJoin } from '../model/remember-channel.js';
import { attachUserList, renderUserList, refreshJoinLabels } from '../features/users/user-list-view.js';
import { attachUserMenu, openUserContextMenu, closeUserContextMenu, openQuery } from '../features/menus/user-menu.js';
import { attachChatContextMenu, attachNickClicks } from '../features/menus/chat-context-menu.js';
import { addressNick } from '../features/users/nick-actions.js';
import { attachMessageActions } from '../features/chat/message-actions.js';
import { attachChatSearch, runChatSearch } from '../features/chat/chat-search.js';
import { attachChatZoom } from '../features/chat/chat-zoom.js';
import { attachHoverPreview } from '../features/chat/hover-preview.js';
import { attachNickMenu } from '../features/nick/nick-menu.js';
import { attachNickDialog } from '../features/nick/nick-dialog.js';
import { attachProfileCard, openProfileCard } from '../features/profile/profile-card.js';
import { attachInputLine } from '../features/input/input-line.js';
import { showInputPlaceholder } from '../features/input/input-field.js';
import { cancelReply } from '../features/input/reply.js';
import { initStreamPlayer } from '../features/stream/stream-init.js';
import { attachStreamFullscreen } from '../features/stream/stream-fullscreen.js';
import { handleNickAlarm } from '../features/alarm/nick-alarm.js';
import { notifyForMessage, notifyEvent } from '../features/alarm/notify.js';
import { installAudioPriming } from '../features/alarm/audio.js';
import { showChannelHeader, showTopic, showStatus, showNick } from '../features/header/header-view.js';
import { createEventHandlers } from '../model/event-handlers.js';
import { setupEventBridge } from '../ground/event-bridge.js';
import { loadSettings } from '../model/settings-load.js';
import { applySettings, setupSettingsDialog } from '../features/settings/settings-dialog.js';
import {
  connectDirect,
  connectionStatusChanged,
  connectAtStart,
  initDiagnostics,
} from '../features/connection/connect-flow.js';
import { attachPanels } from './panels.js';
import { openGrussboxModal } from '../features/greeting/greeting-box.js';
import { closePicker } from '../features/picker/emote-picker.js';
import { attachQuickMedia } from '../features/layout/quick-media.js';
import { setupSidebarResizer, setupStreamResizer } from '../features/layout/resizers.js';
import { loadSystemFonts } from '../features/layout/system-fonts.js';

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
  replaceTabs(renamed, state.currentChannel === DEFAULT_CHANNEL ? main : state.currentChannel);
}

// Several user lists in one frame cause one redraw.
const userListRedraw = {
  frame: 0,
  redecorateRows: false,
};
function userListChanged(redecorate) {
  userListRedraw.redecorateRows ||= redecorate;
  if (userListRedraw.frame) return;
  userListRedraw.frame = requestAnimationFrame(() => {
    userListRedraw.frame = 0;
    renderUserList();
    if (userListRedraw.redecorateRows) refreshRowDecor();
    userListRedraw.redecorateRows = false;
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
  attachUserMenu(byId('userContextMenu'), {
    openProfileCard,
    openGreetingBox: (text) => openGrussboxModal(text),
  });
  attachChatContextMenu(view, openUserContextMenu);
  attachNickClicks(view, addressNick);
  attachMessageActions(view, byId('msgActions'));
  attachChatSearch(view);
  attachChatZoom(view);
  attachHoverPreview(view);
  attachNickMenu();
  attachNickDialog();
  attachProfileCard();
  attachInputLine({
    input: byId('chatInput'),
    sendButton: byId('btnSend'),
    completionList: byId('nickComplete'),
    replyCancel: byId('btnReplyCancel'),
    hidePicker: () => closePicker(),
  });
  byId('btnAddChan')?.addEventListener('click', () => joinChannelByPrompt());
  installPictureFallback(document);
  subscribe('tab-opened', scheduleChannelListUI);
  subscribe('message-shown', queueRow);
  subscribe('activity-updated', updateActivityRow);
  subscribe('counters', scheduleChannelListUI);
  subscribe('join-seen', (tab, msg, nick) => handleNickAlarm(tab, nick, msg));
  subscribe('message-added', notifyForMessage);
  subscribe('tab-cleared', function redrawClearedTab(name) {
    if (name === state.currentChannel) renderCurrentChannelMessages();
  });
  subscribe('settings', function redrawForIgnoreList(patch) {
    if ('ignoredNicks' in patch) renderCurrentChannelMessages();
  });
  subscribe('emotes', (set) => announceCatalogue(set, { systemLine, notifyEvent }));
  attachPanels({ systemLine });
  installAudioPriming(window);
  setInterval(function sweepRecentJoins() {
    sweepJoins(state.channels, Date.now());
    refreshJoinLabels();
  }, JOIN_SWEEP_MS);
  window.addEventListener('beforeunload', function disconnectOnUnload() {
    disconnectIrc().catch(() => {});
  });
}

function restoreNick() {
  const settings = currentSettings();
  setOwnNick(settings.directNick || settings.normalNick || '');
  const field = byId('directNick');
  if (field && settings.directNick) field.value = settings.directNick;
  showNick();
}

// Another tab on screen: every view of the current tab shows it; the first line
// that arrived in the background gets the "Neue Nachrichten" separator.
function showSelectedTab(name, firstUnread) {
  setPendingUnreadMarker(firstUnread);
  cancelReply();
  showChannelHeader();
  showInputPlaceholder();
  updateChannelListUI();
  renderCurrentChannelMessages();
  renderUserList();
}

export async function start() {
  installGuards(document, document.documentElement.getAttribute('data-platform') ?? '');
  subscribe('tab-selected', showSelectedTab);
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
    appReady().catch(() => {});
  });
  if (!ready) return;
  loadEmotes();
  wireControls();
  setupEventBridge(
    createEventHandlers({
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
