// Placeholder until the view is built.
export function reportView() {
  return '';
}
