// Fakes and fixtures shared by several suites land here.
