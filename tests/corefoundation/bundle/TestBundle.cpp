// The code of the test bundle: one function and one data symbol that the
// tests find by name.

extern "C" {

__attribute__((visibility("default"))) int BWTestBundleTwice(int value)
{
    return 2 * value;
}

__attribute__((visibility("default"))) extern const int BWTestBundleAnswer;
const int BWTestBundleAnswer = 42;

}
