// Placeholder until the view is built.
export function projectsView() {
  return '';
}
