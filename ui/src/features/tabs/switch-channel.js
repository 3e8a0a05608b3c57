// Showing another tab: the model reads its counters and tells the views, which
// redraw (the first line that arrived in the background gets the "Neue
// Nachrichten" separator); the user's own choice is remembered.
import { selectTab } from '../../model/state.js';
import { rememberChannel } from '../../model/remember-channel.js';

// `automatic` is true for switches the server caused (the remembered channel's
// JOIN); only the user's own switches are remembered.
export function switchChannel(name, automatic = false) {
  selectTab(name);
  if (!automatic) rememberChannel(name);
  return true;
}
