// Anchors the test-support library; its helpers live beside this file.
