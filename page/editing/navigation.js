// Moving between the views: any open dialog closes, the page scrolls to the
// top, and a reset starts the checklist filter afresh.
import { changeUi, defaultFilter } from '../state.js';
import { closeModal } from './modal.js';

export function navigate(view, reset = false) {
  closeModal();
  changeUi(reset ? { view, filter: defaultFilter() } : { view });
  window.scrollTo({ top: 0, behavior: 'smooth' });
}
