// A change stamped more than a day after the reading device's clock comes
// from a device whose date is wrong; such a copy would be read as newer than
// every real change, so it is refused before it is imported or combined.
import { raise } from './errors.js';
import { listOf } from './lookups.js';

const DAY = 24 * 60 * 60 * 1000;

export function refuseFutureChanges(project, nowText) {
  const limit = Date.parse(nowText) + DAY;
  const items = ['assets', 'records', 'findings'].flatMap((list) => listOf(project, list));
  const stamp = [project, ...items].map((item) => item?.updatedAt)
    .find((at) => typeof at === 'string' && Date.parse(at) > limit);
  if (stamp !== undefined) {
    raise('FUTURE_CHANGE', `El respaldo tiene cambios fechados en el futuro (${stamp.slice(0, 10)}). `
      + 'Revisa la fecha y la hora del equipo que lo creó y vuelve a exportarlo.');
  }
}
