// Placeholder until the view is built.
export function overview() {
  return '';
}
