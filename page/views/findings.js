// Placeholder until the view is built.
export function findingsView() {
  return '';
}
