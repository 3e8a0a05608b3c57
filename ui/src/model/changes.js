// Who hears which change of the model. The model's update functions announce
// what they changed under a topic; views subscribe and redraw from the model.
//   tab-opened (name)                 a tab was opened for a line or a user list
//   tab-selected (name, firstUnread)  another tab is on screen, its counters read
//   tab-cleared (name)                a tab's lines were emptied
//   tab-restored (name)               lines kept from before were put before the tab's own
//   message-shown (name, msg, force)  a line was stored for the tab on screen
//   activity-updated (msg)            a folded join/leave line changed its text
//   counters (name)                   a background tab's counters moved
//   join-seen (name, msg, nick)       a join was stored; may mark msg.nickAlarm
//   message-added (name, msg)         a line was stored in any tab
//   emotes (set)                      a new emote catalogue is in use
//   settings (patch)                  values of the settings record changed
//   settings-saved (record)           the settings record was handed to the core
const listeners = new Map();

// Returns the function that ends the subscription. Each topic keeps a fresh array
// on every change, so a listener that subscribes or leaves while a change is
// announced does not disturb that announcement.
export function subscribe(topic, listener) {
  listeners.set(topic, [...(listeners.get(topic) ?? []), listener]);
  return function unsubscribe() {
    listeners.set(
      topic,
      (listeners.get(topic) ?? []).filter((l) => l !== listener),
    );
  };
}

// Listeners run at once, in the order they subscribed; a fixed arity and an
// indexed loop keep this cheap on the path every chat line takes.
export function notify(topic, a, b, c) {
  const list = listeners.get(topic);
  if (list === undefined) return;
  for (let i = 0; i < list.length; i += 1) list[i](a, b, c);
}
