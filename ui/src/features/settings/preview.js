// The dialog's live preview: four sample lines in the look of the draft.
import { currentSettings, setPreviewSettings } from '../../model/settings.js';
import { state } from '../../model/state.js';
import { messageRowHtml, parseRows, rowContext } from '../chat/index.js';
import { applyChatStyle, applyChatLayout } from '../chat/index.js';
import { readDisplayDraft } from './display-controls.js';
import { syncSegmentedControls } from '../segmented/index.js';

const byId = (id) => document.getElementById(id);

export function previewNick() {
  return state.currentNick || currentSettings().directNick || 'Du';
}

export function sampleLines(ownNick) {
  return [
    { nick: 'DJ_Radio', text: 'Hallo zusammen! Viel Spaß mit der Musik CATJAM' },
    {
      nick: 'Kellnerin',
      type: 'action',
      text: '\x0308Jetzt läuft:\x03 \x0311Velmo Allstars\x03 - \x0313Sommer im Garten\x03',
    },
    { nick: 'Duzovu42', text: `${ownNick}: \x02Danke\x02 für deinen \x1DMusikwunsch\x1D!` },
    { nick: ownNick, text: 'Gerne doch :-)' },
  ].map((line, i) => ({ time: `20:0${i}`, ts: Date.now(), type: 'normal', ...line }));
}

export function updatePreview() {
  const box = byId('previewBox');
  if (!box) return;
  const draft = { ...currentSettings(), ...readDisplayDraft() };
  const size = byId('valFontSize');
  if (size) size.textContent = `${draft.fontSize}px`;
  syncSegmentedControls();
  applyChatStyle(box, draft);
  applyChatLayout(box, draft);
  const ownNick = previewNick();
  // The draft stands in for the settings only while the rows are built.
  setPreviewSettings(draft);
  try {
    const context = rowContext(ownNick);
    const html = sampleLines(ownNick)
      .map((msg) => messageRowHtml(msg, context))
      .join('');
    box.replaceChildren(parseRows(html));
  } finally {
    setPreviewSettings(null);
  }
}
