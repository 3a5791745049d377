# The tests that take several seconds, labelled "slow" so that `ctest -LE slow`
# leaves them out: runs on the real clock, and thousands of files written.
# Read by ctest after the tests are found; a test renamed must be renamed here.
set_tests_properties(
  WindowHost.ARunRecordedInAWindowPlaysBackHeadlessToTheSameEnd
  WindowHost.AHeadlessRecordingPlaysBackInAWindowToTheSameEnd
  WindowHost.TheTimingLogAccountsForEveryPresentAndWait
  WindowHostInProcess.TheNameEntryWorksWithTheControllerAlone
  WindowPictures.EveryPictureShownInAWholeRunIsOneTheProgramWaitedOn
  PROPERTIES LABELS "window;slow")
set_tests_properties(RecordFileTest.EveryFileTheReaderAcceptsReadsBackTheSameAfterASave PROPERTIES LABELS slow)
