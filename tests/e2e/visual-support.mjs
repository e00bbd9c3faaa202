// Page helpers shared by the layout and accessibility tests.

// Runs an action of the page as its own button would, wherever the view
// stands: a detached button with that data-action (and data-view) is clicked.
export function runAction(page, action, view) {
  return page.evaluate(([name, target]) => {
    const b = document.createElement('button');
    b.dataset.action = name;
    if (target) b.dataset.view = target;
    document.body.append(b);
    b.click();
    b.remove();
  }, [action, view]);
}
