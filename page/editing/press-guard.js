// A redraw replaces the elements under the pointer. One that comes from the
// background (a save reaching the host, the storage measure, the connection)
// between the press on a button and its release makes them land on different
// elements, and the browser then sends no click: the user's click would be
// lost. Such a redraw waits for the release and the click that follows it, and
// for at most a second, in case the release never reaches the page. Lists and
// fields act on their change, not on a click, and hold nothing: a list that
// opens its own menu takes the release itself.
import { holdRenders, renderIfWaiting } from '../state.js';

const LONGEST_HOLD_MS = 1000;

export function holdRedrawsDuringPresses() {
  let safety;
  const release = () => {
    clearTimeout(safety);
    holdRenders(false);
    // The click comes in the release's own task: what waited is drawn after it.
    setTimeout(renderIfWaiting, 0);
  };
  document.addEventListener('pointerdown', (event) => {
    if (!(event.target instanceof Element) || !event.target.closest('button[data-action]')) return;
    holdRenders(true);
    clearTimeout(safety);
    safety = setTimeout(release, LONGEST_HOLD_MS);
  }, true);
  document.addEventListener('pointerup', release, true);
  document.addEventListener('pointercancel', release, true);
}
