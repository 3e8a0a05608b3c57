// Puts the chat view on the page: its rows follow the model's lines, links open
// outside, and the action bar, search, zoom and link preview serve it.
import { state } from '../../model/state.js';
import { subscribe } from '../../model/changes.js';
import { attachChatView, queueRow, updateActivityRow, renderCurrentChannelMessages } from './chat-view.js';
import { installLinkClicks } from './link-clicks.js';
import { attachMessageActions } from './message-actions.js';
import { attachChatSearch, runChatSearch } from './chat-search.js';
import { attachChatZoom } from './chat-zoom.js';
import { attachHoverPreview } from './hover-preview.js';

// `systemLine(text)` adds a line to the current channel.
export function attachChat(doc, { systemLine }) {
  const view = doc.getElementById('chatContainer');
  attachChatView({ container: view, button: doc.getElementById('btnNewMessages'), searchRerun: runChatSearch });
  installLinkClicks(view, systemLine);
  attachMessageActions(view, doc.getElementById('msgActions'));
  attachChatSearch(view);
  attachChatZoom(view);
  attachHoverPreview(view);
  subscribe('message-shown', queueRow);
  subscribe('activity-updated', updateActivityRow);
  subscribe('tab-cleared', function redrawClearedTab(name) {
    if (name === state.currentChannel) renderCurrentChannelMessages();
  });
  subscribe('settings', function redrawForIgnoreList(patch) {
    if ('ignoredNicks' in patch) renderCurrentChannelMessages();
  });
}
