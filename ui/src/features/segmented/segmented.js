// Button bars that stand in for option lists. The hidden list stays the source
// of the value, so every handler on the list keeps working.
import { THEMES, ACCENTS } from '../../ground/color/schemes.js';
import { autoSecondAccent } from '../looks/index.js';

const bars = new Map();

function themeChip(chip, id) {
  const theme = THEMES.find((t) => t.id === id);
  if (!theme) return;
  chip.style.background = `linear-gradient(135deg, ${theme.surfaces[1]} 55%, ${theme.surfaces[3]} 55%)`;
  chip.style.setProperty('--chip-text', theme.texts[0]);
}

function accentChip(chip, id, customColor) {
  const accent = ACCENTS.find((a) => a.id === id);
  const main = accent ? accent.main : customColor;
  const second = accent ? accent.second : autoSecondAccent(customColor);
  chip.style.background = `linear-gradient(135deg, ${main}, ${second})`;
}

function buildBar(select, doc) {
  const bar = doc.createElement('div');
  bar.className = select.dataset.swatch ? 'segmented swatches' : 'segmented';
  bar.setAttribute('role', 'radiogroup');
  const label = select.closest('label');
  if (label) bar.setAttribute('aria-label', label.firstChild?.textContent?.trim() ?? '');
  for (const option of select.options) {
    const button = doc.createElement('button');
    button.type = 'button';
    button.setAttribute('role', 'radio');
    button.dataset.value = option.value;
    if (select.dataset.swatch) {
      const chip = doc.createElement('span');
      chip.className = 'swatch-chip';
      chip.setAttribute('aria-hidden', 'true');
      button.append(chip);
    }
    button.append(option.textContent);
    button.addEventListener('click', function chooseSegment() {
      select.value = option.value;
      syncSegmentedControls();
      select.dispatchEvent(new Event('change', { bubbles: true }));
      if (select.dataset.swatch === 'accent' && option.value === 'custom') {
        doc.getElementById('optAccentCustom')?.click();
      }
    });
    bar.append(button);
  }
  // A bar inside a label would send every click to the list as well.
  (label ?? select).after(bar);
  select.hidden = true;
  return bar;
}

export function setupSegmentedControls(root = document) {
  for (const select of root.querySelectorAll('select[data-segmented]')) {
    if (!bars.has(select)) bars.set(select, buildBar(select, root));
  }
  syncSegmentedControls(root);
}

export function syncSegmentedControls(root = document) {
  const customColor = root.getElementById('optAccentCustom')?.value;
  const accentId = root.getElementById('optAccent')?.value;
  const accent = ACCENTS.find((a) => a.id === accentId);
  const accentColor = accent ? accent.main : customColor;
  for (const [select, bar] of bars) {
    for (const button of bar.children) {
      const active = button.dataset.value === select.value;
      button.classList.toggle('active', active);
      button.setAttribute('aria-checked', String(active));
      const chip = button.querySelector('.swatch-chip');
      if (!chip) continue;
      if (select.dataset.swatch === 'theme') {
        themeChip(chip, button.dataset.value);
        chip.style.setProperty('--chip-accent', accentColor);
      } else {
        accentChip(chip, button.dataset.value, customColor);
      }
    }
  }
}
