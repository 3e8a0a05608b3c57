// What a batch of rows is built from besides the messages themselves: the display
// settings, the own nick, the users of the tab on screen (for role marks and
// mentions), the emote catalogue and the nick colours. Read from the model once
// per batch, so that building a row reads nothing else.
import { displaySettings, isPreviewing } from '../../model/settings.js';
import { state } from '../../model/state.js';
import { getNickColor, ownNickColor } from '../../model/nick-color.js';
import { currentEmoteSet } from '../../model/emotes.js';
import { knownNames } from '../../ground/text/mentions.js';

export function rowContext(ownNick = state.currentNick) {
  const settings = displaySettings();
  const tab = state.channels.get(state.currentChannel);
  return {
    settings,
    ownNick,
    userMap: tab?.userMap ?? null,
    inlineImages: settings.inlineImages === true && !isPreviewing(),
    nickColor: getNickColor,
    ownNickColor,
    // What the formatter needs beside a row's text; mentions are looked for
    // among the tab's nicks and the own nick.
    format: {
      emotes: currentEmoteSet(),
      ownNick,
      names: knownNames(tab?.users, ownNick),
      nickColor: getNickColor,
    },
  };
}
