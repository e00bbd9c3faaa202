// The dialog that follows a long backup export or import. It opens at the
// first report of progress, so a short task shows nothing; closing it asks the
// task to stop at its next step.
import { ui } from '../state.js';
import { button } from '../views/helpers.js';
import { openModal, closeModal } from './modal.js';

// texts: { title, subtitle, line(phase, done, total) }.
export function progressDialog({ title, subtitle, line }) {
  let context = null;
  const shown = () => context !== null && ui.editing === context;
  return {
    // Aborted once the dialog was opened and then closed by the user.
    signal: { get aborted() { return context !== null && ui.editing !== context; } },
    update(...report) {
      const [done, total] = report.slice(-2);
      if (context === null) {
        context = { type: 'progress' };
        openModal(title, subtitle, `<progress id="task-progress" max="1" value="0" aria-label="${title}"></progress>`
          + '<p id="task-progress-text" class="form-note" aria-live="polite"></p>', button('Cancelar', 'dismiss'), '', true);
        ui.editing = context;
      }
      if (!shown()) return;
      const bar = document.getElementById('task-progress');
      bar.max = Math.max(total, 1);
      bar.value = done;
      document.getElementById('task-progress-text').textContent = line(...report);
    },
    close() {
      if (shown()) closeModal();
    },
  };
}
