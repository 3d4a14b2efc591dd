// Shared test support (fakes and fixtures) is compiled into orrinel_testsupport.
