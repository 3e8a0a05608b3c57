// The page's start-up sequence: each feature attaches itself; this module only
// calls them in order and hands each the parts of others it needs.
import { disconnectIrc, appReady } from '../ground/commands.js';
import { currentSettings } from '../model/settings.js';
import { state, replaceTabs, setOwnNick } from '../model/state.js';
import { subscribe } from '../model/changes.js';
import { DEFAULT_CHANNEL } from '../model/constants.js';
import { mainChannel } from '../model/channel-model.js';
import { addMessage } from '../model/message-store.js';
import { takePendingJoin } from '../model/remember-channel.js';
import { createEventHandlers } from '../model/event-handlers.js';
import { loadSettings } from '../model/settings-load.js';
import { setupEventBridge } from '../ground/event-bridge.js';
import { installGuards } from './guards.js';
import {
  attachChat,
  refreshRowDecor,
  renderCurrentChannelMessages,
  setPendingUnreadMarker,
} from '../features/chat/index.js';
import { attachTabs, switchChannel, updateChannelListUI } from '../features/tabs/index.js';
import { attachUsers, addressNick, renderUserList } from '../features/users/index.js';
import { attachMenus, closeUserContextMenu, openQuery, openUserContextMenu } from '../features/menus/index.js';
import { attachNick } from '../features/nick/index.js';
import { attachProfileCard, openProfileCard } from '../features/profile/index.js';
import { attachInput, cancelReply, showInputPlaceholder } from '../features/input/index.js';
import { attachEmotes, loadEmotes } from '../features/emotes/index.js';
import { attachAlarms, installAudioPriming, notifyEvent } from '../features/alarm/index.js';
import { attachGreetingBox, openGrussboxModal } from '../features/greeting/index.js';
import { initUpdates } from '../features/updates/index.js';
import { attachPicker, closePicker } from '../features/picker/index.js';
import { startStream } from '../features/stream/index.js';
import { showChannelHeader, showTopic, showStatus, showNick } from '../features/header/index.js';
import { applySettings, setupSettingsDialog } from '../features/settings/index.js';
import {
  connectDirect,
  connectionStatusChanged,
  attachConnectButton,
  connectAtStart,
  initDiagnostics,
} from '../features/connection/index.js';
import { attachLayout } from '../features/layout/index.js';
import { attachHistory } from '../features/history/index.js';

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

function systemLine(text) {
  addMessage(state.currentChannel, { type: 'system', text });
}

// Returns how the user list hears of a new list from the core.
function attachFeatures(doc) {
  attachChat(doc, { systemLine });
  const userListChanged = attachUsers(doc, {
    openMenu: openUserContextMenu,
    closeMenu: closeUserContextMenu,
    openQuery,
    redecorateRows: refreshRowDecor,
  });
  attachMenus(doc, { openProfileCard, openGreetingBox: (text) => openGrussboxModal(text), addressNick });
  attachNick();
  attachProfileCard();
  attachInput(doc, { hidePicker: () => closePicker() });
  attachEmotes(doc, { systemLine, notifyEvent });
  attachAlarms();
  attachGreetingBox({ addSystemLine: systemLine });
  initUpdates({ systemLine });
  attachPicker();
  attachHistory({ systemLine });
  installAudioPriming(window);
  window.addEventListener('beforeunload', function disconnectOnUnload() {
    disconnectIrc().catch(() => {});
  });
  return userListChanged;
}

function restoreNick() {
  const settings = currentSettings();
  setOwnNick(settings.directNick || settings.normalNick || '');
  const field = document.getElementById('directNick');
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
    attachTabs(document);
    setupSettingsDialog({ connect: connectDirect });
    applySettings(currentSettings());
    attachLayout(currentSettings().fontFamily);
  } catch (error) {
    console.error('Start:', error);
    ready = false;
  }
  afterTwoFrames(() => {
    appReady().catch(() => {});
  });
  if (!ready) return;
  loadEmotes();
  const userListChanged = attachFeatures(document);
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
  startStream();
  restoreNick();
  showChannelHeader();
  renderCurrentChannelMessages();
  renderUserList();
  attachConnectButton();
  connectAtStart();
}
