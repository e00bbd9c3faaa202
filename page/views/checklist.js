// Placeholder until the view is built.
export function checklistView() {
  return '';
}
